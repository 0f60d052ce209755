// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The task codec: what newTaskFields() writes, decodeTask() reads back as the same task, and an
// edit through the write path changes the task's own fields and nothing else of the file.

#include "TaskFileFolder.h"
#include "core/DateTimeSerial.h"
#include "core/NewTask.h"
#include "core/NextOccurrence.h"
#include "core/TaskFile.h"
#include "core/TaskRecord.h"
#include "core/TaskStore.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Builds tasks in memory, turns them into stored records with newTaskFields() and checks what the
// decoders, taskFault(), nextOccurrence() and repetitionText() make of them. Tasks are compared as
// text that joins their members with bars, so a failed check shows both sides readably; fadeIn and
// speakText are not in that text and are compared with == where they are tested. The record tests
// need no file. The edit test at the end goes the whole way: it loads a file, decodes its task,
// writes the changed task back with replaceTask() and loads the file again.
std::string describe(const NewTask& t) {
    QStringList parts;
    parts << taskElementName(t.type) << QString::number(int(t.repeat)) << t.title
          << t.date.toString(Qt::ISODate) << t.time.toString(Qt::ISODateWithMs)
          << QString::number(t.interval) << t.weekdays << QString::number(t.monthDay)
          << QString::number(t.month) << QString::number(t.day) << QString::number(t.birthYear)
          << QString::number(t.lunar) << QString::number(t.ahead)
          << (t.valid ? t.valid->first.toString(Qt::ISODateWithMs) + u'/' +
                            t.valid->second.toString(Qt::ISODateWithMs)
                      : QStringLiteral("-"))
          << t.text << QString::number(t.ring) << t.sound << QString::number(t.speak) << t.path
          << QString::number(t.action) << QString::number(t.countdown) << QString::number(t.wake);
    return parts.join(QLatin1Char('|')).toStdString();
}

// The element name is a parameter of its own, so a test can store a task under a name that does
// not match its type, as a birthday under Alarm. An impossible date such as 30 February is encoded
// as given; refusing it is left to the decoder.
TaskRecord encoded(const NewTask& task, const QString& element) {
    TaskRecord record;
    record.element = element;
    record.fields = newTaskFields(task, QStringLiteral("2026050107301500"));
    return record;
}

// The name is shown when a check fails. It is a bare pointer and has to outlive the case, which
// string literals do.
struct Case {
    const char* name;
    NewTask task;
};

// Members not given here keep NewTask's defaults. The time has seconds on purpose: 07:30:15 is
// 27015 of 86400 seconds, about 0.3126736 of a day, which has no exact binary form, so reading it
// back must find the same second again.
NewTask make(TaskType type, Cycle repeat, const char16_t* title) {
    NewTask t;
    t.type = type;
    t.repeat = repeat;
    t.title = QString::fromUtf16(title);
    t.time = QTime(7, 30, 15);
    return t;
}

// The cases use five task types and nine repetitions. A new type or repetition needs a case here,
// or the round trip says nothing about it.
std::vector<Case> cases() {
    std::vector<Case> all;
    const auto add = [&](const char* name, NewTask t) { all.push_back({name, std::move(t)}); };
    {
        NewTask t = make(TaskType::Alarm, Cycle::Once, u"起床");
        t.date = QDate(2026, 5, 1);
        // One second before midnight is 86399 / 86400, about 0.999988 of a day. Rounded too
        // coarsely it would become 1, the start of the next day.
        t.time = QTime(23, 59, 59);
        t.text = QStringLiteral("该起床了 <&> \"引号\"");
        t.sound = QStringLiteral("/home/user/铃声/早晨.mp3");
        t.speak = true;
        t.wake = true;
        add("alarm once, continuous, own sound, spoken, waking the computer", t);
    }
    {
        NewTask t = make(TaskType::Alarm, Cycle::EveryDays, u"吃药");
        t.date = QDate(2026, 1, 10);
        t.interval = 3;
        t.ring = RingOnce;
        t.valid = std::pair{QDateTime(QDate(2026, 1, 1), QTime(8, 0)),
                            QDateTime(QDate(2026, 12, 31), QTime(20, 30, 45))};
        add("alarm every 3 days in a validity window, ring once", t);
    }
    {
        NewTask t = make(TaskType::Alarm, Cycle::EveryHours, u"喝水");
        t.interval = 2;
        t.ring = RingSilent;
        // Midnight is the fraction 0 and must not turn into a null QTime: describe() prints
        // 00:00:00.000 for the one and nothing for the other.
        t.time = QTime(0, 0, 0);
        add("alarm every 2 hours at midnight, silent", t);
    }
    {
        NewTask t = make(TaskType::Alarm, Cycle::EveryMinutes, u"休息眼睛");
        t.interval = 45;
        t.ring = 10;
        t.text = QStringLiteral("看看远处");
        add("alarm every 45 minutes, again every 10", t);
    }
    {
        NewTask t = make(TaskType::Open, Cycle::Weekly, u"周报");
        // One digit for each weekday with Monday as 1, so 135 is Monday, Wednesday and Friday.
        t.weekdays = QStringLiteral("135");
        t.path = QStringLiteral("/home/user/文档/周报.odt");
        t.text = QStringLiteral("写周报");
        t.speak = true;
        t.valid = std::pair{QDateTime(QDate(2025, 3, 1), QTime(0, 0)),
                            QDateTime(QDate(2027, 3, 1), QTime(0, 0))};
        add("open weekly on Monday, Wednesday, Friday", t);
    }
    {
        NewTask t = make(TaskType::Open, Cycle::Monthly, u"账单");
        t.monthDay = 5;
        t.path = QStringLiteral("https://example.org/账单?月=5&x=1");
        add("open monthly on the 5th, an address", t);
    }
    {
        NewTask t = make(TaskType::Shut, Cycle::Yearly, u"年末关机");
        t.month = 12;
        t.day = 31;
        t.action = 4;
        t.countdown = 120;
        t.speak = true;
        add("shut yearly, restart after 120 s, counted aloud", t);
    }
    {
        NewTask t = make(TaskType::Shut, Cycle::Once, u"睡眠");
        t.date = QDate(2026, 2, 28);
        t.action = 2;
        t.countdown = 30;
        add("shut once, sleep", t);
    }
    {
        // This type and this repetition belong together: an alarm with the countdown's repetition,
        // or a countdown that is to run once, is a fault in its Cycle field.
        NewTask t = make(TaskType::CountDown, Cycle::CountDownEnd, u"考试");
        t.date = QDate(2026, 6, 7);
        t.time = QTime(9, 0);
        t.text = QStringLiteral("考试开始");
        t.sound = QStringLiteral("/home/user/铃声/考试.wav");
        t.wake = true;
        add("countdown end with its own sound, waking the computer", t);
    }
    {
        NewTask t = make(TaskType::Birthday, Cycle::Birthday, u"小明");
        t.month = 2;
        // Has to decode although the day is missing from common years; in the birth year, 1996, it
        // exists.
        t.day = 29;
        t.birthYear = 1996;
        t.ahead = 3;
        t.ring = 5;
        t.sound = QStringLiteral("/home/user/铃声/生日.ogg");
        add("solar birthday on 29 February, 3 days ahead", t);
    }
    {
        NewTask t = make(TaskType::Birthday, Cycle::Birthday, u"奶奶");
        t.month = 8;
        t.day = 15;
        t.birthYear = 1938;
        // Month 8 and day 15 now count in the lunar calendar, so the lengths of solar months do
        // not apply to them. ahead keeps its default, on the day itself.
        t.lunar = true;
        t.ring = RingOnce;
        t.speak = true;
        t.wake = true;
        add("lunar birthday on the 15th of the 8th month, on the day, waking the computer", t);
    }
    return all;
}

TEST(TaskCodecTest, EveryKindAndRepetitionReadsBackAsWritten) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::optional<NewTask> decoded =
            decodeTask(encoded(c.task, taskElementName(c.task.type)));
        // ASSERT, as the next lines dereference the optional. It ends the test at the first case
        // that does not decode, so later cases are then not run.
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(describe(*decoded), describe(c.task));
        EXPECT_TRUE(*decoded == c.task);
    }
}

TEST(TaskCodecTest, OnlyAlarmsCountdownsAndBirthdaysWakeTheComputer) {
    const auto wakeField = [](const NewTask& t) {
        return encoded(t, taskElementName(t.type)).field(QStringLiteral("Wake"));
    };
    NewTask alarm = make(TaskType::Alarm, Cycle::Weekly, u"上班");
    alarm.weekdays = QStringLiteral("12345");
    EXPECT_FALSE(encoded(alarm, QStringLiteral("Alarm")).hasField(QStringLiteral("Wake")))
        << "a task that does not wake reads as before the flag existed";
    alarm.wake = true;
    EXPECT_EQ(wakeField(alarm), u"1");
    NewTask shut = make(TaskType::Shut, Cycle::Weekly, u"关机");
    shut.weekdays = QStringLiteral("12345");
    shut.wake = true;
    EXPECT_TRUE(wakeField(shut).isEmpty());
    // A hand-written Wake on a task that cannot wake is no flag either.
    NewTask monthly = make(TaskType::Open, Cycle::Monthly, u"账单");
    monthly.monthDay = 5;
    TaskRecord open = encoded(monthly, QStringLiteral("Open"));
    // Added after encoding, because newTaskFields() would leave the field out; this is how the
    // decoder's own handling of the flag is reached.
    open.fields.emplace_back(QStringLiteral("Wake"), QStringLiteral("1"));
    const std::optional<NewTask> decoded = decodeTask(open);
    ASSERT_TRUE(decoded) << "a monthly task on the 5th decodes";
    EXPECT_FALSE(decoded->wake);
}

TEST(TaskCodecTest, AnAlarmsRisingRingAndSpokenTextAreWrittenOnlyWhenSetAndReadForgivingly) {
    NewTask alarm = make(TaskType::Alarm, Cycle::Weekly, u"上班");
    alarm.weekdays = QStringLiteral("12345");
    // Also the base of the hand-edited records below: it has no FadeIn of its own, so the one
    // appended there is the one that is read.
    const TaskRecord plain = encoded(alarm, QStringLiteral("Alarm"));
    EXPECT_FALSE(plain.hasField(QStringLiteral("FadeIn")));
    EXPECT_FALSE(plain.hasField(QStringLiteral("SpeakText")));
    alarm.fadeIn = 30;
    alarm.speakText = true;
    const TaskRecord rich = encoded(alarm, QStringLiteral("Alarm"));
    EXPECT_EQ(rich.field(QStringLiteral("FadeIn")), u"30");
    EXPECT_EQ(rich.field(QStringLiteral("SpeakText")), u"1");
    EXPECT_TRUE(*decodeTask(rich) == alarm);

    // A hand-edited value never keeps a ring silent: no number is no rise, numbers outside the
    // range are brought into it.
    const struct {
        const char* text;
        int seconds;
    } read[] = {{"", 0}, {"abc", 0}, {"0", 0}, {"-5", 0}, {"3", 5}, {" 12 ", 12}, {"600", 60}};
    // Zero, negative and unreadable values give 0, no rise; positive ones are held between 5 and
    // 60, so 3 becomes 5 and 600 becomes 60. The order matters: clamping before the test for zero
    // or less would turn -5 into 5.
    for (const auto& c : read) {
        TaskRecord r = plain;
        r.fields.emplace_back(QStringLiteral("FadeIn"), QString::fromLatin1(c.text));
        EXPECT_EQ(decodeTask(r)->fadeIn, c.seconds) << c.text;
    }
    // Other kinds carry neither.
    NewTask open = make(TaskType::Open, Cycle::Monthly, u"账单");
    open.fadeIn = 30;
    open.speakText = true;
    EXPECT_FALSE(encoded(open, QStringLiteral("Open")).hasField(QStringLiteral("FadeIn")));
    EXPECT_FALSE(encoded(open, QStringLiteral("Open")).hasField(QStringLiteral("SpeakText")));
}

TEST(TaskCodecTest, BirthdaysAreKnownByTheirCycleAndOtherElementsAreNoTask) {
    NewTask t = make(TaskType::Birthday, Cycle::Birthday, u"老朋友");
    t.month = 1;
    t.day = 2;
    t.birthYear = 1980;
    // A birthday under another element name is still a birthday.
    const std::optional<NewTask> decoded = decodeTask(encoded(t, QStringLiteral("Alarm")));
    ASSERT_TRUE(decoded.has_value());
    // The text includes the element name of the decoded type, so this also proves that the type
    // became Birthday although the record said Alarm: the repetition wins over the element name.
    EXPECT_EQ(describe(*decoded), describe(t));
    // The desktop countdown record and elements of no known kind are not tasks the editor edits.
    TaskRecord other;
    other.element = QStringLiteral("TableCountDown");
    other.fields = {{QStringLiteral("Cycle"), QStringLiteral("1")}};
    EXPECT_FALSE(decodeTask(other));
    other.element = QStringLiteral("Plugin");
    EXPECT_FALSE(decodeTask(other));
}

// A stored task whose fields the monitor would not fire is one fault, and every reader agrees:
// the codec decodes nothing, the engine gives no next occurrence, taskFault() names the field,
// and the repetition text says what is wrong instead of a repetition. The forms at the edge of
// their ranges still decode.
TEST(TaskCodecTest, AFaultyFormIsOneFaultForEveryReader) {
    // Starts from a valid date and time and lets a case break what it wants. Day 46371 is 15
    // December 2026 and 0.3125 of a day is 07:30.
    const auto with = [](const char* element, const char* cycle, const char* set,
                         std::vector<std::pair<QString, QString>> more = {}) {
        TaskRecord r;
        r.element = QString::fromLatin1(element);
        r.fields = {{QStringLiteral("GUID"), QStringLiteral("G")},
                    {QStringLiteral("State"), QStringLiteral("1")},
                    {QStringLiteral("Date"), QStringLiteral("46371")},
                    {QStringLiteral("Time"), QStringLiteral("0.3125")},
                    {QStringLiteral("Cycle"), QString::fromLatin1(cycle)},
                    {QStringLiteral("CycleSet"), QString::fromUtf8(set)}};
        // Put in front, not behind: a case that gives Date again relies on the first field of a
        // name being the one read, so 2958466 hides the valid 46371.
        for (auto& field : more)
            r.fields.insert(r.fields.begin(), std::move(field));
        return r;
    };
    const std::pair<QString, QString> lunar{QStringLiteral("Calendar"), QStringLiteral("2")};
    // What Content means depends on the kind of task: the days ahead for a birthday, the power
    // action for a Shut record.
    const std::pair<QString, QString> farAhead{QStringLiteral("Content"), QStringLiteral("400")};
    // Many cases sit on either side of a limit: day 31 passes and 32 does not, 02-29 passes
    // without a year and 02-30 does not, a lunar month may have 30 days but not 31. Day and month
    // are read by position, two digits each: 03/08 and 03-08-1990 both give month 3, day 8, while
    // 3-8 is a fault.
    const struct {
        const char* name;
        TaskRecord task;
        const char* field; // nullptr: the task decodes
    } cases[] = {
        {"monthly, one digit", with("Alarm", "6", "5"), "CycleSet"},
        {"monthly, day 0", with("Alarm", "6", "00"), "CycleSet"},
        {"monthly, day 32", with("Open", "6", "32"), "CycleSet"},
        {"monthly, not digits", with("Alarm", "6", "五日"), "CycleSet"},
        {"monthly, the 31st", with("Alarm", "6", "31"), nullptr},
        {"monthly, further characters not read", with("Alarm", "6", "05日"), nullptr},
        {"yearly, one digit each", with("Alarm", "7", "3-8"), "CycleSet"},
        {"yearly, month 13", with("Shut", "7", "13-01"), "CycleSet"},
        {"yearly, 30 February", with("Alarm", "7", "02-30"), "CycleSet"},
        {"yearly, no day", with("Alarm", "7", "03"), "CycleSet"},
        {"yearly, 29 February", with("Alarm", "7", "02-29"), nullptr},
        {"yearly, further characters not read", with("Alarm", "7", "03-08-1990"), nullptr},
        {"yearly, another separator", with("Alarm", "7", "03/08"), nullptr},
        {"every -3 days", with("Alarm", "2", "-3"), "CycleSet"},
        {"every 0 days", with("Alarm", "2", "0"), "CycleSet"},
        {"every -1 hours", with("Alarm", "3", "-1"), "CycleSet"},
        {"every 0 minutes", with("Alarm", "4", "0"), "CycleSet"},
        {"every 2 hours", with("Alarm", "3", "2"), nullptr},
        {"an alarm as a countdown end", with("Alarm", "8", ""), "Cycle"},
        {"a countdown that repeats", with("CountDown", "1", ""), "Cycle"},
        {"another element, not a birthday", with("Reminder", "5", "135"), "Cycle"},
        {"a countdown end", with("CountDown", "8", ""), nullptr},
        {"solar birthday on 30 February", with("Birthday", "9", "02-30-1990"), "CycleSet"},
        {"lunar birthday in month 13", with("Birthday", "9", "13-01-1990", {lunar}), "CycleSet"},
        {"lunar birthday on the 31st", with("Birthday", "9", "03-31-1990", {lunar}), "CycleSet"},
        {"birthday 400 days ahead", with("Birthday", "9", "03-08-1990", {farAhead}), "Content"},
        {"lunar birthday on the 30th", with("Alarm", "9", "12-30-1990", {lunar}), nullptr},
        {"once in the year 10000", with("Alarm", "1", "", {{"Date", "2958466"}}), "Date"},
        {"a power action that is no number", with("Shut", "1", "", {{"Content", "关机"}}),
         "Content"},
        {"a power action", with("Shut", "1", "", {{"Content", "2"}}), nullptr},
        {"a birthday without its year", with("Birthday", "9", "03-08"), "CycleSet"},
    };
    // Half an hour before the records' own date and time, so a one-time task is still to come and
    // a missing occurrence means a fault, not a day gone by.
    const QDateTime now(QDate(2026, 12, 15), QTime(7, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TaskFieldError> fault = taskFault(c.task);
        if (!c.field) {
            // The streamed text is evaluated when the check fails, that is when there is a fault,
            // so an empty optional is not dereferenced.
            EXPECT_FALSE(fault) << fault->field.toStdString();
            EXPECT_TRUE(decodeTask(c.task));
            EXPECT_FALSE(repetitionText(c.task).startsWith(u"有误"));
            // Written back as decoded, it occurs when the task it came from does: an edit keeps
            // the day the monitor fires.
            if (const std::optional<NewTask> decoded = decodeTask(c.task)) {
                // Built anew, not copied, so the element name comes from the type: the lunar
                // birthday stored under Alarm goes back under the birthday's own name and must
                // keep its occurrence.
                TaskRecord again;
                again.element = taskElementName(decoded->type);
                again.fields = newTaskFields(*decoded, QStringLiteral("G"));
                EXPECT_EQ(nextOccurrence(again, now), nextOccurrence(c.task, now));
            }
            continue;
        }
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->field, QString::fromLatin1(c.field));
        EXPECT_FALSE(fault->reason.isEmpty());
        EXPECT_FALSE(decodeTask(c.task));
        EXPECT_FALSE(nextOccurrence(c.task, now));
        // Put together from the same fault, which ties taskFault() and the repetition text to each
        // other; the wording itself is checked once, at the end.
        EXPECT_EQ(repetitionText(c.task),
                  QStringLiteral("有误：") +
                      fieldFaultText(fault->field, fault->value, fault->reason));
    }
    // What the user typed and has not saved yet reads back as typed, fault and all: a draft of
    // the dialog never loses a 30 February that the dialog would refuse on saving.
    NewTask typed = make(TaskType::Alarm, Cycle::Yearly, u"纪念日");
    typed.month = 2;
    typed.day = 30;
    // The encoder writes 30 February without complaint, so a draft can be stored. Which decoder is
    // called then decides whether the fault is seen.
    const TaskRecord draft = encoded(typed, QStringLiteral("Alarm"));
    EXPECT_FALSE(decodeTask(draft));
    const std::optional<NewTask> asTyped = decodeTaskAsTyped(draft);
    ASSERT_TRUE(asTyped);
    EXPECT_EQ(describe(*asTyped), describe(typed));
    // The repetition text names the field and its text.
    EXPECT_EQ(repetitionText(with("Alarm", "6", "5")),
              u"有误：CycleSet 的值“5”无效：每月的日子应为两位数字（01 到 31）");
}

// Adds reading through the task file to the temporary folder of its base class.
class TaskEditTest : public TaskFileFolder {
protected:
    // Loads the file afresh at each call, so the result is a snapshot that later writes do not
    // change. EXPECT, since ASSERT returns without a value and cannot stand in a function that
    // returns one.
    std::vector<TaskRecord> tasks() const {
        TaskFile file(path());
        EXPECT_TRUE(file.load()) << file.lastError().toStdString();
        return readTasks(file);
    }
};

TEST_F(TaskEditTest, AnEditKeepsWhatTheEditorDoesNotKnow) {
    // Colour, Extra, TableCountDown and Plugin are what the edit must leave alone; Date, Wake and
    // MissReason are there to be taken out by it. Date 46143 is 1 May 2026.
    write(R"(<?xml version="1.0" encoding="UTF-8"?>
<Data>
  <!-- written by hand -->
  <Alarm>
    <GUID>G1</GUID><Title>旧</Title><Date>46143</Date><Time>0.3125</Time><Cycle>1</Cycle>
    <CycleSet/><Content>旧内容</Content><Music>1</Music><AlarmBetween>-1</AlarmBetween>
    <Colour>red</Colour>
    <SpeakTime>0</SpeakTime><Wake>1</Wake><State>1</State><MissReason>无法打开</MissReason>
    <Extra kind="note"><Nested a="1">deep</Nested></Extra>
  </Alarm>
  <TableCountDown><Title>高考</Title><DateTime>41797</DateTime></TableCountDown>
  <Plugin version="2"><Setting>on</Setting></Plugin>
</Data>
)");
    // Kept for the whole test: replaceTask() is given this reading again later to tell whether the
    // task has changed in the file since.
    const std::vector<TaskRecord> before = tasks();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.front().field(QStringLiteral("GUID")), u"G1");

    NewTask edited = *decodeTask(before.front());
    edited.title = QStringLiteral("新");
    edited.repeat = Cycle::Weekly;
    edited.weekdays = QStringLiteral("67");
    // A weekly task is stored without a date. Left in, the date would still be printed for the
    // edited task, and the comparison with the decoded one would fail.
    edited.date = QDate();
    edited.valid = std::pair{QDateTime(QDate(2026, 1, 1), QTime(0, 0)),
                             QDateTime(QDate(2030, 1, 1), QTime(0, 0))};
    edited.ring = 15;
    // Makes sure the flag was read as set; otherwise the missing Wake field further down would
    // prove nothing.
    ASSERT_TRUE(edited.wake);
    edited.wake = false;
    const QDateTime now(QDate(2026, 4, 30), QTime(10, 11, 12));
    replaceTask(path(), QStringLiteral("G1"), edited, before.front(), now);

    // Blanks between tags are dropped because a save indents the file anew; what is left can be
    // searched for whole fragments, attributes and nesting included.
    const QByteArray text = compact();
    for (const char* kept :
         {"<!-- written by hand -->", "<Colour>red</Colour>",
          R"(<Extra kind="note"><Nested a="1">deep</Nested></Extra>)",
          "<TableCountDown><Title>高考</Title><DateTime>41797</DateTime></TableCountDown>",
          R"(<Plugin version="2"><Setting>on</Setting></Plugin>)"})
        EXPECT_TRUE(text.contains(kept)) << kept << "\n" << text.toStdString();

    TaskFile file(path());
    ASSERT_TRUE(file.load());
    // The task keeps its place; the root keeps every element.
    ASSERT_EQ(file.root().childCount(), 3);
    const TaskRecord after = readTask(file.root().child(0), 0);
    EXPECT_EQ(describe(*decodeTask(after)), describe(edited));
    EXPECT_FALSE(after.hasField(QStringLiteral("Date"))) << "a weekly task has no Date";
    EXPECT_FALSE(after.hasField(MissReasonField)) << "saved anew, it owes afresh";
    EXPECT_FALSE(after.hasField(QStringLiteral("Wake"))) << "the flag goes with the choice";
    EXPECT_EQ(after.field(QStringLiteral("ChangeTime")), formatNumber(toSerial(now)));
    EXPECT_EQ(after.field(QStringLiteral("State")), u"1");

    // The editor's reading is stale now: a second edit from it is a conflict and changes nothing.
    try {
        // Passes the record from before the first edit, with the old title, while the file now has
        // the new one. The refusal has to come before anything is written, which the comparison
        // after the catch confirms.
        replaceTask(path(), QStringLiteral("G1"), edited, before.front(), now.addSecs(60));
        ADD_FAILURE() << "no conflict";
    } catch (const TaskConflict& conflict) {
        EXPECT_EQ(conflict.kind, TaskConflict::Changed);
    }
    EXPECT_EQ(compact(), text);
}

} // namespace
