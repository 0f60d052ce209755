// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/schedule/TaskDispatch.h"

#include "core/DateTimeSerial.h"
#include "core/IniFile.h"
#include "core/Occurrences.h"
#include "core/TaskFile.h"
#include "monitor/schedule/RunWrites.h"
#include "platform/FileIo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/file.h>
#include <unistd.h>

using namespace velmora;

namespace {

// Records what the dispatcher asked for, one line per call.
class RecordingActions : public TaskActions {
public:
    // The recorded line holds the time of day alone, so an alarm rung on a wrong date would look
    // the same there; `moments` keeps the full date and time for the tests that compare them.
    void AlarmWork(const QString& title, const QDateTime& time, int speak, int between,
                   const QString& content, const QString& music) override {
        moments.push_back(time);
        calls << QStringLiteral("Alarm|%1|%2|%3|%4|%5|%6")
                     .arg(title, time.time().toString(QStringLiteral("HH:mm:ss")))
                     .arg(speak)
                     .arg(between)
                     .arg(content, music);
    }
    // The line shows just the spoken-time flag and the path. The `OpenedTask` is kept apart in
    // `opened`, because its fields and its `ref` are examined and handed on later, as the opening
    // result would be.
    void OpenWork(int speak, const QString& path, const OpenedTask& task) override {
        calls << QStringLiteral("Open|%1|%2").arg(speak).arg(path);
        opened.push_back(task);
    }
    void ShutWork(int speak, int ahead, int kind) override {
        calls << QStringLiteral("Shut|%1|%2|%3").arg(speak).arg(ahead).arg(kind);
    }
    // The birth date is put back into the month-day-year form of the CycleSet field, so month 1,
    // day 2, year 1990 becomes "01-02-1990" and can be compared with what the row was given.
    void BirthDayAlarm(const QString& title, const BirthDate& born, const QDateTime& time,
                       int content, bool lunar, int speak, int between,
                       const QString& music) override {
        moments.push_back(time);
        const QString set = QStringLiteral("%1-%2-%3")
                                .arg(twoDigits(born.month), twoDigits(born.day))
                                .arg(born.year);
        calls << QStringLiteral("Birthday|%1|%2|%3|%4|%5|%6|%7|%8")
                     .arg(title, set, time.time().toString(QStringLiteral("HH:mm:ss")))
                     .arg(content)
                     .arg(lunar ? QStringLiteral("农历") : QStringLiteral("新历"))
                     .arg(speak)
                     .arg(between)
                     .arg(music);
    }
    // One line per call in the order the calls came, so comparing the whole list also checks the
    // order and that no extra call was made.
    QStringList calls;
    std::vector<QDateTime> moments; // the moment each alarm and birthday window was given
    std::vector<OpenedTask> opened;
};

// Its day serial is 46371 and its section in Log.ini is "20261215"; both are written out as
// literals in tests below, so changing this date means changing them too.
const QDate kToday(2026, 12, 15);

using Fields = std::map<QString, QString>;

// The row that the build makes of a task with these fields, on kToday: an alarm "任务<id>" of the
// given cycle, with a spoken time and a ring once, unless `more` says otherwise.
DayRow row(int id, const char* type, const char* cycle, QTime time, const char* set = "",
           const Fields& more = {}) {
    // Field values are text, as in the task file. Date is a day serial and Time a fraction of a
    // day: 08:00 is 28,800,000 ms of 86,400,000, or 0.3333.
    Fields fields = {{"Title", QStringLiteral("任务%1").arg(id)},
                     {"Date", formatNumber(daySerial(kToday))},
                     {"Time", formatNumber(time.msecsSinceStartOfDay() / 86400000.0)},
                     {"Cycle", QLatin1String(cycle)},
                     {"CycleSet", QLatin1String(set)},
                     {"Content", QStringLiteral("内容")},
                     {"Music", QStringLiteral("/home/u/铃声.mp3")},
                     {"SpeakTime", "1"},
                     {"State", "1"},
                     {"AlarmBetween", "-2"},
                     {"GUID", QStringLiteral("G%1").arg(id)}};
    // An entry in `more` replaces the default of the same name or adds a new field. An empty value
    // therefore gives a field that is present but empty, which is how a test asks for an empty
    // Content or SpeakTime.
    for (const auto& [name, value] : more)
        fields[name] = value;
    // A name that is not in the map yields a null string, as Calendar does unless a test sets it.
    const auto field = [&fields](const QString& name) {
        const auto found = fields.find(name);
        return found == fields.end() ? QString() : found->second;
    };
    // The schedule and the row are read through the same lookup, so they cannot disagree about a
    // field. A field that does not convert makes this throw `TaskFieldError`, and no row comes
    // back.
    return makeDayRow(field, QLatin1String(type),
                      std::make_shared<const TaskSchedule>(TaskSchedule::read(field)), id, kToday);
}

// Tests drive one dispatcher through several runs, mostly one at 07:59:59 and one at 08:00:00,
// since what is due depends on the run before. The file starts with four alarms G0 to G3, matching
// `row()` ids 0 to 3 in both GUID and position; a row with a higher id has no task in the file.
class TaskDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>";
        for (int i = 0; i < 4; ++i)
            xml +=
                QStringLiteral("<Alarm><GUID>G%1</GUID><State>1</State></Alarm>").arg(i).toUtf8();
        write("Date.xml", xml + "</Data>\n");
        ASSERT_TRUE(file_.load());
    }
    // Replaces the whole file. `f` closes at the end of the function, which flushes it, so the
    // next read from disk sees these bytes. The copy that `file_` has already loaded is not
    // touched.
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Reads the file from disk through a separate `TaskFile`, so a change made only in the memory
    // of `file_` would not pass. `id` is the position under the root, not a GUID.
    QString state(int id) {
        TaskFile reread(file_.path());
        EXPECT_TRUE(reread.load());
        return reread.root().child(id).field(QStringLiteral("State"));
    }
    // A missing mark reads as false through the default, so this also answers while Log.ini does
    // not exist yet.
    bool marked(const char* guid) { return log_.readBool("20261215", guid, false); }
    TaskDispatch::Result runAt(const DayTable& table, QTime time) {
        return dispatch_.DispatchTimerProc(table, QDateTime(kToday, time));
    }

    // Members are built in this order and the later ones need the earlier: the paths of `file_`
    // and `log_` come from `dir_`, and `dispatch_` is given all three objects below it.
    QTemporaryDir dir_;
    TaskFile file_{dir_.filePath("Date.xml")};
    IniFile log_{dir_.filePath("Log.ini")};
    RecordingActions actions_;
    TaskDispatch dispatch_{file_, log_, actions_};
};

// The run at 08:00:01 shows that an occurrence already rung does not ring again. Child 0 keeps
// State 1, so retiring changes the task that rang and not its neighbour.
TEST_F(TaskDispatchTest, OneTimeAlarmFiresOnceIsRetiredAndRecorded) {
    const DayTable table = {row(1, "Alarm", "1", QTime(8, 0, 0))};
    runAt(table, QTime(7, 59, 59));
    EXPECT_TRUE(actions_.calls.isEmpty());
    runAt(table, QTime(8, 0, 0));
    runAt(table, QTime(8, 0, 1));
    EXPECT_EQ(actions_.calls, QStringList{"Alarm|任务1|08:00:00|1|-2|内容|/home/u/铃声.mp3"});
    EXPECT_EQ(state(1), u"3");
    EXPECT_EQ(state(0), u"1");
    EXPECT_TRUE(marked("G1"));
}

TEST_F(TaskDispatchTest, AOneTimeOpenTaskThatDidNotOpenIsKeptAsMissedWithWhy) {
    const DayTable table = {row(1, "Open", "1", QTime(8, 0, 0)),
                            row(2, "Open", "5", QTime(8, 0, 0), "2")};
    // No earlier run is made here: a dispatcher whose very first run falls on the due second still
    // fires both rows.
    runAt(table, QTime(8, 0, 0));
    ASSERT_EQ(actions_.opened.size(), 2u);
    const OpenedTask& once = actions_.opened[0];
    EXPECT_EQ(once.ref.guid, "G1");
    EXPECT_EQ(once.ref.id, 1);
    EXPECT_TRUE(once.once);
    EXPECT_EQ(once.title, "任务1");
    // The date is the bare day serial, while the time is that serial plus the fraction of the day:
    // 46371 + 8/24 = 46371.3333333333.
    EXPECT_EQ(once.workDate, "46371");
    EXPECT_EQ(once.workTime, "46371.3333333333");
    EXPECT_FALSE(actions_.opened[1].once);
    EXPECT_EQ(state(1), u"3"); // retired when it fired

    // Nothing opened it (the news comes later, through the event loop): it is not done.
    const QString why = QStringLiteral("无法打开“/home/u/a.odt”：桌面没有能打开它的程序。");
    // The reference recorded when the task fired is enough to find it again afterwards. State goes
    // from 3 to 4 and the reason is stored with the task.
    EXPECT_TRUE(keepTaskMissed(file_, once.ref, why));
    EXPECT_EQ(state(1), u"4");
    TaskFile reread(file_.path());
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.root().child(1).field(MissReasonField), why);
    EXPECT_EQ(reread.root().child(0).field(MissReasonField), "");
    // A task that went meanwhile is left alone.
    EXPECT_FALSE(keepTaskMissed(file_, {QStringLiteral("GONE"), 7}, why));
}

// Expected rings are counted from the task's own time: 15:00 plus two steps of 45 minutes is
// 16:30. In the late case the runs at 16:29:58 and 16:30:05 enclose that ring, which is given as
// 16:30:00.
TEST_F(TaskDispatchTest, AlarmWindowIsGivenTheMomentTheOccurrenceRang) {
    // Each case: a fresh dispatcher runs at `first` and then at `second`; the alarm is given the
    // second it came due, not the task's time of day nor the moment of the run.
    const struct {
        const char* name;
        const char* cycle;
        QTime time;
        const char* set;
        QTime first, second;
        QDateTime rang;
    } cases[] = {
        {"every 45 minutes from 15:00",
         "4",
         {15, 0, 0},
         "45",
         {16, 29, 59},
         {16, 30, 0},
         {kToday, {16, 30, 0}}},
        {"every 2 hours from 15:00",
         "3",
         {15, 0, 0},
         "2",
         {16, 59, 59},
         {17, 0, 0},
         {kToday, {17, 0, 0}}},
        // A late run still names the second of the ring.
        {"a run 5 seconds late",
         "4",
         {15, 0, 0},
         "45",
         {16, 29, 58},
         {16, 30, 5},
         {kToday, {16, 30, 0}}},
        {"once at 08:00", "1", {8, 0, 0}, "", {7, 59, 59}, {8, 0, 2}, {kToday, {8, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own dispatcher, because the time of the last run would otherwise
        // carry over: the third case starts at 16:29:58, before the second one ended. A new
        // recorder keeps the moments of the cases apart.
        RecordingActions actions;
        TaskDispatch dispatch(file_, log_, actions);
        const DayTable table = {row(1, "Alarm", c.cycle, c.time, c.set)};
        dispatch.DispatchTimerProc(table, QDateTime(kToday, c.first));
        // Rings that passed before the first run are not caught up: at 16:29:59 the alarm from
        // 15:00 has already had its 15:00 and 15:45 rings, and neither is given.
        EXPECT_TRUE(actions.moments.empty());
        dispatch.DispatchTimerProc(table, QDateTime(kToday, c.second));
        ASSERT_EQ(actions.moments.size(), 1u);
        EXPECT_EQ(actions.moments.front(), c.rang);
    }
}

TEST_F(TaskDispatchTest, EachTypeAndCycleDoesItsAction) {
    DayRow open = row(0, "Open", "5", QTime(8, 0, 0), "2", {{"SpeakTime", "0"}});
    // For a shutdown, AlarmBetween is the `ahead` value and Content the `kind`. Spaces around the
    // number do no harm, so " 4 " arrives as 4.
    DayRow shut =
        row(1, "Shut", "2", QTime(8, 0, 0), "1", {{"Content", " 4 "}, {"AlarmBetween", "30"}});
    DayRow countdownOnce = row(2, "CountDown", "1", QTime(8, 0, 0));
    // The end of a countdown ignores the row's own SpeakTime, AlarmBetween and Content: instead of
    // 1, -2 and the row's text, the alarm gets 0, -1 and a fixed message.
    DayRow countdown = row(3, "CountDown", "8", QTime(8, 0, 0));
    DayRow birthday = row(4, "BirthDay", "9", QTime(8, 0, 0), "01-02-1990",
                          {{"Content", "3"}, {"Calendar", "2"}});
    // A spoken time of 2 is none, and a Calendar other than 2 is solar.
    DayRow solar = row(6, "Alarm", "9", QTime(8, 0, 0), "03-08-1990",
                       {{"Content", "0"}, {"Calendar", " 2"}, {"SpeakTime", "2"}});
    // The start time fixes the grid but is not its beginning: 08:00 lies eight steps of 30 minutes
    // before 12:00 and rings as well.
    DayRow minutes = row(5, "Alarm", "4", QTime(12, 0, 0), "30");
    const DayTable table = {open, shut, countdownOnce, countdown, birthday, solar, minutes};

    runAt(table, QTime(7, 59, 59));
    runAt(table, QTime(8, 0, 0));
    // Calls come in table order, not by id: task 6 stands before task 5. Task 6 is solar because
    // its Calendar of " 2" is not trimmed, unlike the shutdown's Content.
    EXPECT_EQ(actions_.calls,
              (QStringList{"Open|0|/home/u/铃声.mp3", "Shut|1|30|4",
                           "Alarm|任务3|08:00:00|0|-1|您设定的倒计时到点了！|/home/u/铃声.mp3",
                           "Birthday|任务4|01-02-1990|08:00:00|3|农历|1|-2|/home/u/铃声.mp3",
                           "Birthday|任务6|03-08-1990|08:00:00|0|新历|0|-2|/home/u/铃声.mp3",
                           // every 30 minutes from 12:00: the ring at 08:00
                           "Alarm|任务5|08:00:00|1|-2|内容|/home/u/铃声.mp3"}));
    EXPECT_EQ(state(2), u"3"); // a one-time countdown opens nothing but is retired
    EXPECT_EQ(state(3), u"1"); // a countdown end is never retired
    // G2 is among the marked although it made no call, so a mark means that the occurrence was
    // handled, not that something was shown.
    for (const char* guid : {"G0", "G1", "G2", "G3"})
        EXPECT_TRUE(marked(guid)) << guid;
    EXPECT_FALSE(marked("G4")); // birthdays and repeating rows leave no mark
    EXPECT_FALSE(marked("G5"));
}

TEST_F(TaskDispatchTest, FiringAgreesWithTheBuild) {
    // Days ahead that are empty or not a number were read as 0 when the row was built.
    DayRow empty = row(0, "BirthDay", "9", QTime(8, 0, 0), "01-02-1990", {{"Content", ""}});
    // A birthday's Content that is not a number counts as 0 days ahead, whereas a shutdown's
    // Content of that sort refuses the whole row, as the faulty cases further down show.
    DayRow word = row(1, "BirthDay", "9", QTime(8, 0, 0), "01-02-1990", {{"Content", "三"}});
    // A countdown cycle on another type does nothing, so it is not handled either.
    DayRow alarm8 = row(2, "Alarm", "8", QTime(8, 0, 0));
    const DayTable table = {empty, word, alarm8};
    runAt(table, QTime(7, 59, 59));
    const TaskDispatch::Result result = runAt(table, QTime(8, 0, 0));
    EXPECT_TRUE(result.problems.isEmpty()) << result.problems.toStdString();
    EXPECT_EQ(actions_.calls,
              (QStringList{"Birthday|任务0|01-02-1990|08:00:00|0|新历|1|-2|/home/u/铃声.mp3",
                           "Birthday|任务1|01-02-1990|08:00:00|0|新历|1|-2|/home/u/铃声.mp3"}));
    // With neither an action nor a retirement to carry out, the row must leave no mark, or the log
    // would claim an alarm that never rang.
    EXPECT_FALSE(marked("G2"));
}

TEST_F(TaskDispatchTest, FieldsThatDoNotConvertGiveNoRowAndTheOthersFire) {
    // Converted once, when the row is made: such a task never reaches the dispatcher.
    const struct {
        // `field` is the name the error must carry. An unknown type is reported under Cycle, as
        // "Note" shows, even though its cycle of 1 is valid for an alarm.
        const char* type;
        const char* cycle;
        const char* set;
        Fields more;
        const char* field;
    } faulty[] = {
        {"Shut", "5", "1", {{"Content", "soon"}}, "Content"},
        {"Alarm", "4", "x", {}, "CycleSet"},
        {"BirthDay", "9", "03-08-19xx", {}, "CycleSet"},
        {"BirthDay", "9", "03-08", {}, "CycleSet"},
        {"Alarm", "5", "1", {{"AlarmBetween", "often"}}, "AlarmBetween"},
        {"Alarm", "5", "1", {{"Time", "noon"}}, "Time"},
        {"Note", "1", "", {}, "Cycle"},
    };
    for (const auto& c : faulty) {
        SCOPED_TRACE(std::string(c.type) + " " + c.field);
        try {
            row(0, c.type, c.cycle, QTime(8, 0, 0), c.set, c.more);
            // Reached only when no exception was thrown; without it a faulty row that was accepted
            // would let the case pass unnoticed.
            ADD_FAILURE() << "a row was made";
        } catch (const TaskFieldError& error) {
            EXPECT_EQ(error.field, QLatin1String(c.field));
        }
    }
    // An empty SpeakTime is not among the refused values: it becomes 0, and the row is made and
    // marked like another.
    DayRow good = row(2, "Alarm", "5", QTime(8, 0, 0), "2", {{"SpeakTime", ""}});
    DayTable table = {good};
    runAt(table, QTime(7, 59, 59));
    const TaskDispatch::Result first = runAt(table, QTime(8, 0, 0));
    EXPECT_TRUE(first.problems.isEmpty()) << first.problems.toStdString();
    // No spoken time, and the alarm still rings.
    EXPECT_EQ(actions_.calls, QStringList{"Alarm|任务2|08:00:00|0|-2|内容|/home/u/铃声.mp3"});
    EXPECT_TRUE(marked("G2"));
}

// The row carries position 1 and GUID G1, but after the rewrite position 1 holds G0 and G1 has
// moved to 2. Retiring by position, or from the copy that `file_` loaded in `SetUp`, would change
// the wrong task.
TEST_F(TaskDispatchTest, RetiringFindsTheTaskByGuidInAFreshRead) {
    const DayTable table = {row(1, "Alarm", "1", QTime(8, 0, 0))};
    // The manager put a task in front since the build: the row's position is stale.
    write("Date.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data><Open><GUID>NEW</GUID>"
                      "<State>1</State></Open><Alarm><GUID>G0</GUID><State>1</State></Alarm>"
                      "<Alarm><GUID>G1</GUID><State>1</State></Alarm></Data>\n");
    runAt(table, QTime(7, 59, 59));
    runAt(table, QTime(8, 0, 0));
    EXPECT_EQ(state(0), u"1");
    EXPECT_EQ(state(1), u"1");
    EXPECT_EQ(state(2), u"3");
}

// The GUID alone would lead to the first match, tomorrow's task at position 0. The row's position
// decides between the two, so the task at 1 is the one retired.
TEST_F(TaskDispatchTest, OfTwoTasksSharingAGuidTheOneThatRangIsRetired) {
    // A copied task: tomorrow's comes first in the file, today's rings.
    write("Date.xml", "<Data><Alarm><GUID>SAME</GUID><State>1</State></Alarm>"
                      "<Alarm><GUID>SAME</GUID><State>1</State></Alarm></Data>");
    DayRow today = row(1, "Alarm", "1", QTime(8, 0, 0));
    today.GUID = "SAME";
    // Each run gets a newly built table, so the dispatcher's memory of the previous run cannot
    // depend on the table object staying the same.
    runAt({today}, QTime(7, 59, 59));
    runAt({today}, QTime(8, 0, 0));
    EXPECT_EQ(state(0), u"1");
    EXPECT_EQ(state(1), u"3");
}

// `file_` holds a good copy from `SetUp` while the file on disk no longer parses. Both alarms must
// ring and be marked all the same, since only the retiring needs the task file.
TEST_F(TaskDispatchTest, UnreadableTaskFileIsToldAndTheOccurrenceStillRecorded) {
    const DayTable table = {row(1, "Alarm", "1", QTime(8, 0, 0)),
                            row(2, "Alarm", "1", QTime(8, 0, 0))};
    write("Date.xml", "<Data><Alarm></Data>");
    runAt(table, QTime(7, 59, 59));
    const TaskDispatch::Result result = runAt(table, QTime(8, 0, 0));
    EXPECT_EQ(actions_.calls.size(), 2);
    EXPECT_FALSE(result.problems.isEmpty());
    EXPECT_TRUE(marked("G1"));
    EXPECT_TRUE(marked("G2"));
    QFile f(file_.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The broken file stays byte for byte as it was: a failed read must not lead to writing the
    // older loaded copy over it.
    EXPECT_EQ(f.readAll(), QByteArray("<Data><Alarm></Data>"));
}

TEST_F(TaskDispatchTest, GuidsAnIniKeyCannotHoldAreMarkedEscapedAndATaskWithoutOneIsNamedOnce) {
    // In an INI file an equals sign would end the key, a bracket open a section, a semicolon start
    // a comment, outer spaces be trimmed and a line break cut the line. "%25" is here because it
    // already looks like an escaped key.
    const QString odd[] = {"a=b", "[x]", ";c", " padded ", "%25", "x\ny", "中=文"};
    DayTable table;
    for (const QString& guid : odd) {
        table.push_back(row(int(table.size()), "Alarm", "5", QTime(8, 0, 0), "2"));
        table.back().GUID = guid;
    }
    table.push_back(row(int(table.size()), "Alarm", "5", QTime(8, 0, 0), "2"));
    table.back().GUID = "2013102814050907";
    // Without a GUID there is no key to mark, so the message has to name the task by its title.
    // The alarm rings nevertheless, as the count of calls over the whole table confirms.
    DayRow bare = row(int(table.size()), "Alarm", "5", QTime(8, 0, 0), "2");
    bare.GUID.clear();
    bare.Title = QStringLiteral("无名");
    table.push_back(bare);

    runAt(table, QTime(7, 59, 59));
    const TaskDispatch::Result first = runAt(table, QTime(8, 0, 0));
    EXPECT_EQ(actions_.calls.size(), qsizetype(table.size()));
    EXPECT_FALSE(first.problems.contains(u"无法写入")) << first.problems.toStdString();
    EXPECT_TRUE(first.problems.contains(u"无名")) << first.problems.toStdString();
    EXPECT_TRUE(first.problems.contains(u"GUID"));

    const IniFile::Section marks = log_.readSection("20261215");
    for (const QString& guid : odd) {
        const QString key = RunWrites::markKey(guid);
        // The percent sign stands in front of the whole key: "a=b" starts with a plain letter, yet
        // its key starts with `%`. A plain GUID such as the digits below therefore cannot be
        // mistaken for an escaped one.
        EXPECT_TRUE(key.startsWith(u'%')) << key.toStdString();
        EXPECT_TRUE(marks.readBool(key, false)) << guid.toStdString();
    }
    // Plain GUIDs keep their keys byte for byte.
    EXPECT_EQ(RunWrites::markKey("2013102814050907"), u"2013102814050907");
    EXPECT_TRUE(marked("2013102814050907"));
    QFile raw(log_.path());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The leading line break makes sure that the key starts its line, with nothing put before it.
    EXPECT_TRUE(raw.readAll().contains("\n2013102814050907=1"));

    // The next firing tells nothing again.
    runAt(table, QTime(7, 59, 59));
    // Stepping back to 07:59:59 makes 08:00:00 come due again for the same dispatcher, which
    // remembers that it has already named the task without a GUID.
    EXPECT_TRUE(runAt(table, QTime(8, 0, 0)).problems.isEmpty());
}

TEST_F(TaskDispatchTest, WhatIsNoRingModeRingsOnceAndIsNamedOnce) {
    const std::optional<int> modes[] = {0, -4, std::nullopt, -1, -3, 5};
    DayTable table;
    for (const std::optional<int>& mode : modes) {
        table.push_back(row(int(table.size()), "Alarm", "5", QTime(8, 0, 0), "2"));
        // The mode is set on the finished row, past the conversion of the text field, so the
        // dispatcher itself has to deal with a missing value or one outside the modes.
        table.back().AlarmBetween = mode;
    }
    runAt(table, QTime(7, 59, 59));
    const TaskDispatch::Result first = runAt(table, QTime(8, 0, 0));
    QStringList between;
    // Counting from 0, the parts of an alarm line are the word Alarm, title, time, spoken time and
    // then the ring mode, so part 4 is the mode that was passed on.
    for (const QString& call : actions_.calls)
        between << call.section(u'|', 4, 4);
    // 0, -4 and a missing value all become -2, a single ring; -1, -3 and the positive 5 pass
    // unchanged.
    EXPECT_EQ(between, (QStringList{"-2", "-2", "-2", "-1", "-3", "5"}));
    for (const char* named : {"G0", "G1", "G2"})
        EXPECT_TRUE(first.problems.contains(QLatin1String(named))) << named;
    for (const char* fine : {"G3", "G4", "G5"})
        EXPECT_FALSE(first.problems.contains(QLatin1String(fine))) << fine;
    EXPECT_TRUE(first.problems.contains(u"AlarmBetween"));
    runAt(table, QTime(7, 59, 59));
    EXPECT_TRUE(runAt(table, QTime(8, 0, 0)).problems.isEmpty());
}

// A directory standing where Log.ini should be makes that write fail. Retiring and marking are
// separate writes, so the failure of one must not hold back the other.
TEST_F(TaskDispatchTest, ARunRetiresAndMarksAllItsRowsAndAFailedWriteNamesItsFile) {
    // Many one-time tasks due in the same second, in a file that holds them all.
    QByteArray xml = "<Data>";
    for (int i = 0; i < 500; ++i)
        xml += QStringLiteral("<Alarm><GUID>G%1</GUID><State>1</State></Alarm>").arg(i).toUtf8();
    write("Date.xml", xml + "</Data>");
    DayTable table;
    for (int i = 0; i < 500; ++i)
        table.push_back(row(i, "Alarm", "1", QTime(8, 0, 0)));
    // Log.ini cannot be written: the tasks are retired all the same, and the message names it.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Log.ini"));
    runAt(table, QTime(7, 59, 59));
    const TaskDispatch::Result result = runAt(table, QTime(8, 0, 0));
    EXPECT_EQ(actions_.calls.size(), 500);
    EXPECT_TRUE(result.problems.contains(log_.path())) << result.problems.toStdString();
    // The path followed by a full-width colon is how a message about the task file would begin;
    // the path alone could also turn up inside other text.
    EXPECT_FALSE(result.problems.contains(file_.path() + QStringLiteral("：")))
        << result.problems.toStdString();
    TaskFile reread(file_.path());
    ASSERT_TRUE(reread.load());
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(reread.root().child(i).field("State"), u"3") << i;
}

// An `flock` belongs to the open file description, so this separate `open` conflicts with the
// dispatcher's own lock even within one process. The descriptor is closed only after the second
// run, so that run has to give up waiting by itself.
TEST_F(TaskDispatchTest, ATaskFileHeldByAnotherWriterIsNamedAndTheMarkStillWritten) {
    const DayTable table = {row(1, "Alarm", "1", QTime(8, 0, 0))};
    QFile before(file_.path());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    // Another writer holds the lock for longer than a writer waits.
    const int held = ::open(QFile::encodeName(FileWriteLock::lockPath(file_.path())).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    runAt(table, QTime(7, 59, 59));
    const TaskDispatch::Result result = runAt(table, QTime(8, 0, 0));
    ::close(held);
    EXPECT_EQ(actions_.calls.size(), 1);
    EXPECT_TRUE(result.problems.contains(file_.path())) << result.problems.toStdString();
    // The mark goes to Log.ini, which the held lock does not cover, so the occurrence is recorded
    // although the task could not be retired.
    EXPECT_TRUE(marked("G1"));
    QFile after(file_.path());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
}

} // namespace
