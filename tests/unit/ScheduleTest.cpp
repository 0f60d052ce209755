// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/DateTimeSerial.h"
#include "core/Lunar.h"
#include "core/Occurrences.h"
#include "core/TaskFile.h"
#include "monitor/schedule/DayTable.h"
#include "monitor/schedule/Dispatcher.h"
#include "monitor/schedule/MissedTasks.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// One task of a test file; empty fields are left out of the element.
struct Task {
    // The defaults make an active 09:00 alarm, so a test sets only the fields it is about. A cycle
    // has no default and has to be given for the task to get a row.
    QString type = QStringLiteral("Alarm");
    QString cycle;
    QString cycleSet;
    QString date; // a serial, or a date as "yyyy-MM-dd" turned into its serial
    QString time = QStringLiteral("0.375"); // 09:00:00
    QString startStop;
    // Tasks with state 3, state 4 or no state at all get no row in the day table.
    QString state = QStringLiteral("1");
    QString content;
    QString calendar;
    // Left empty, it becomes "G" and the task's index in taskXml, which is why tests expect G0, G1
    // and so on without setting it.
    QString guid;
    QString title;
    QString alarmBetween;
    // A serial with its time of day. Occurrences before it are not owed, so the missed-task scan
    // leaves them out.
    QString changeTime;
};

// Text that is not an ISO date passes through unchanged. "2026-12-15" becomes "46371", while
// "yesterday" reaches the file as it stands, which the tests of faulty tasks rely on.
QString serialOf(const QString& date) {
    const QDate d = QDate::fromString(date, Qt::ISODate);
    return d.isValid() ? formatNumber(daySerial(d)) : date;
}

// The index only feeds the default GUID and title. It equals the task's position when called from
// file(), but a test that builds its own document may pass another number.
QByteArray taskXml(const Task& t, int index) {
    QString xml = QStringLiteral("<%1>").arg(t.type);
    const auto field = [&xml](const char* name, const QString& value) {
        // An empty value writes no element at all, so a test cannot tell an empty field from an
        // absent one through this helper.
        if (!value.isEmpty())
            xml += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), value.toHtmlEscaped());
    };
    field("GUID", t.guid.isEmpty() ? QStringLiteral("G%1").arg(index) : t.guid);
    field("Title", t.title.isEmpty() ? QStringLiteral("task %1").arg(index) : t.title);
    field("Date", serialOf(t.date));
    field("Time", t.time);
    field("Cycle", t.cycle);
    field("CycleSet", t.cycleSet);
    field("StartStopDate", t.startStop);
    field("State", t.state);
    field("Content", t.content);
    field("Calendar", t.calendar);
    field("AlarmBetween", t.alarmBetween);
    field("ChangeTime", t.changeTime);
    xml += QStringLiteral("</%1>\n").arg(t.type);
    return xml.toUtf8();
}

class TaskFileFixture : public ::testing::Test {
protected:
    // Replaces the whole file and loads it into the one file_ member. Each call returns a
    // reference to that same object, so an earlier reference then shows the new tasks. The XML
    // comment ahead of the tasks is there on purpose: positions must still count from 0 at the
    // first task.
    TaskFile& file(const std::vector<Task>& tasks) {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n<!-- note -->\n";
        for (std::size_t i = 0; i < tasks.size(); ++i)
            xml += taskXml(tasks[i], int(i));
        xml += "</Data>\n";
        writeRaw(xml);
        EXPECT_TRUE(file_.load()) << file_.lastError().toStdString();
        return file_;
    }
    // Does not reload file_. Tests use this to change the disk after a load, as the manager does
    // while the monitor runs.
    void writeRaw(const QByteArray& xml) {
        QFile f(dir_.filePath(QStringLiteral("Date.xml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    QByteArray readRaw() {
        QFile f(dir_.filePath(QStringLiteral("Date.xml")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    // Declared after dir_ because its path comes from dir_, and members are initialised in
    // declaration order.
    TaskFile file_{dir_.filePath(QStringLiteral("Date.xml"))};
};

// The text carries no offset, so the result is local time. Text in any other form gives an invalid
// QDateTime and no error.
QDateTime at(const char* isoDateTime) {
    return QDateTime::fromString(QString::fromLatin1(isoDateTime), Qt::ISODate);
}

// ---- The schedule build ----

struct BuildCase {
    // Becomes the last part of the test's name, so it has to be unique in its table and made of
    // letters, digits and underscores.
    const char* name;
    Task task;
    const char* now;
    // Whether a row dated on the day of now is expected. It does not matter that the time has
    // passed: OnceToday is built at 23:00 for a 09:00 task and still gets its row.
    bool today;
    bool tomorrow;
};

class ScheduleBuildTest : public TaskFileFixture,
                          public ::testing::WithParamInterface<BuildCase> {};

TEST_P(ScheduleBuildTest, BuildsTheRightDays) {
    const BuildCase& c = GetParam();
    const QDateTime now = at(c.now);
    // One build looks at two days, the day of now and the next, so a task gives at most two rows
    // here.
    const ScheduleBuild build = buildDayTable(file({c.task}), now);
    // The streamed text is evaluated only when the assertion fails, and then skipped has a first
    // entry to read.
    ASSERT_TRUE(build.skipped.empty()) << build.skipped[0].field.toStdString();
    std::vector<QDate> expected;
    if (c.today)
        expected.push_back(now.date());
    if (c.tomorrow)
        expected.push_back(now.date().addDays(1));
    std::vector<QDate> days;
    for (const DayRow& row : build.rows)
        days.push_back(row.Date);
    // Comparing whole lists also catches a row built twice and tomorrow's row placed before
    // today's.
    EXPECT_EQ(days, expected);
}

// Cycle 2, every n days counted from a start date. With n 3 and a start of 2026-10-01 it falls on
// 10-04 and 10-07, so a build on 10-06 finds only tomorrow's.
Task every(const char* n, const char* from) {
    Task t;
    t.cycle = "2";
    t.cycleSet = n;
    t.date = from;
    return t;
}
// For the cycles that need no date. The set is written as the cycle reads it: "135" is Monday,
// Wednesday and Friday for code 5, "16" a day of the month for code 6, "12-16" a month and day for
// code 7.
Task cycle(const char* code, const char* set = "") {
    Task t;
    t.cycle = code;
    t.cycleSet = set;
    return t;
}
// A one-time task, or a countdown's end (code 8, a CountDown element).
Task once(const char* code, const char* date) {
    Task t;
    t.cycle = code;
    t.date = date;
    // An Alarm element does not take cycle 8 and would be skipped as faulty, so the element's type
    // has to change with the code.
    if (t.cycle == u"8")
        t.type = QStringLiteral("CountDown");
    return t;
}
// Adds a validity window: start and stop as two serials with a comma between them. One-time tasks
// and birthdays ignore it.
Task valid(Task t, const char* startStop) {
    t.startStop = startStop;
    return t;
}
// The set is month-day-year of birth and the advance is the number of days ahead to remind.
// "10-31-1980" with "3" is due on 28 October. Calendar "2" makes the month and day lunar; the
// tests use an empty calendar or "1" for solar dates.
Task birthday(const char* set, const char* advance, const char* calendar = "") {
    Task t;
    t.type = "BirthDay";
    t.cycle = "9";
    t.cycleSet = set;
    t.content = advance;
    t.calendar = calendar;
    return t;
}

// 2026-12-15 is a Tuesday. Serials: 2026-12-30 is 46386, 2026-12-31 is 46387.
const BuildCase buildCases[] = {
    {"DailyGivesTodayThenTomorrow", every("1", "2026-12-01"), "2026-12-15T10:00:00", true, true},
    // The interval is a number, however it is written.
    {"DailyWrittenWithAZeroIsDailyToo", every("01", "2026-12-01"), "2026-12-15T10:00:00", true,
     true},
    {"DailyWrittenWithASpaceIsDailyToo", every(" 1", "2026-12-01"), "2026-12-15T10:00:00", true,
     true},
    {"Every3DaysOnItsDay", every("3", "2026-10-01"), "2026-10-04T10:00:00", true, false},
    {"Every3DaysTheDayBefore", every("3", "2026-10-01"), "2026-10-06T10:00:00", false, true},
    {"Every3DaysOffDay", every("3", "2026-10-01"), "2026-10-05T10:00:00", false, false},
    {"EveryNDaysCountsBackwardsToo", every("3", "2026-12-18"), "2026-12-15T10:00:00", true, false},
    {"EveryNDaysOutsideItsWindow", valid(every("1", "2026-12-01"), "46300,46300.5"),
     "2026-12-15T10:00:00", false, false},
    {"OnceToday", once("1", "2026-12-15"), "2026-12-15T23:00:00", true, false},
    {"OnceTomorrow", once("1", "2026-12-16"), "2026-12-15T10:00:00", false, true},
    {"OnceYesterday", once("1", "2026-12-14"), "2026-12-15T10:00:00", false, false},
    {"OnceIgnoresTheWindow", valid(once("1", "2026-12-15"), "1,2"), "2026-12-15T10:00:00", true,
     false},
    {"CountdownEndToday", once("8", "2026-12-15"), "2026-12-15T10:00:00", true, false},
    // One row, due today and tomorrow.
    {"HoursTodayOnly", cycle("3", "2"), "2026-12-15T10:00:00", true, false},
    {"MinutesTodayOnly", cycle("4", "15"), "2026-12-15T10:00:00", true, false},
    {"MinutesFromTomorrow", valid(cycle("4", "15"), "46372,46400"), "2026-12-15T10:00:00", false,
     true},
    {"MinutesOutsideTheWindow", valid(cycle("4", "15"), "46000,46370"), "2026-12-15T10:00:00",
     false, false},
    {"WeeklyFridayBuildGivesSaturday", cycle("5", "67"), "2026-12-18T10:00:00", false, true},
    {"WeeklySundayOnly", cycle("5", "7"), "2026-12-20T10:00:00", true, false},
    {"WeeklyTodayAndTomorrow", cycle("5", "32"), "2026-12-15T10:00:00", true, true},
    {"WeeklyEmptyNever", cycle("5", ""), "2026-12-15T10:00:00", false, false},
    {"MonthlyToday", cycle("6", "15"), "2026-12-15T10:00:00", true, false},
    {"MonthlyTomorrow", cycle("6", "16xx"), "2026-12-15T10:00:00", false, true},
    {"MonthlyAcrossTheYear", cycle("6", "01"), "2026-12-31T10:00:00", false, true},
    {"Monthly31InA30DayMonth", cycle("6", "31"), "2026-11-30T10:00:00", false, false},
    {"YearlyLeapDayInALeapYear", cycle("7", "02-29"), "2028-02-29T10:00:00", true, false},
    {"YearlyLeapDayTheDayBefore", cycle("7", "02-29"), "2028-02-28T10:00:00", false, true},
    {"YearlyLeapDayInACommonYear", cycle("7", "02-29"), "2027-02-28T10:00:00", false, false},
    {"YearlySeparatorNotRead", cycle("7", "12/15"), "2026-12-15T10:00:00", true, false},
    // A stop at 00:00 of 31 December excludes that whole day.
    {"WindowStopAtMidnightOnTheDayBefore", valid(every("1", "2026-12-01"), "46000,46387"),
     "2026-12-30T10:00:00", true, false},
    // The window holds at each occurrence: a stop at 00:00 leaves out that day's 08:00.
    {"WindowStopAtMidnightOnThatDay", valid(every("1", "2026-12-01"), "46000,46387"),
     "2026-12-31T00:00:00", false, false},
    {"WindowStopAtMidnightAfterIt", valid(every("1", "2026-12-01"), "46000,46387"),
     "2026-12-31T00:00:01", false, false},
    {"WindowOf2013", valid(every("1", "2013-01-01"), "41275,41639"), "2013-12-30T12:00:00", true,
     false},
    {"SolarBirthdayOnTheDay", birthday("10-31-1980", "0"), "2026-10-31T10:00:00", true, false},
    {"SolarBirthdayAdvanceToday", birthday("10-31-1980", "3"), "2026-10-28T10:00:00", true, false},
    {"SolarBirthdayAdvanceTomorrow", birthday("10-31-1980", "3"), "2026-10-27T10:00:00", false,
     true},
    {"SolarBirthdayContentNotANumberIsZero", birthday("10-31-1980", "abc"), "2026-10-31T10:00:00",
     true, false},
    {"BirthdayIgnoresTheWindow", valid(birthday("10-31-1980", "0"), "1,2"), "2026-10-31T10:00:00",
     true, false},
    // Lunar 2026 month 12 has 29 days (2027-02-05 is its last day).
    {"LunarDay30OfA29DayMonth", birthday("12-30-1990", "0", "2"), "2027-02-05T10:00:00", false,
     false},
    {"LunarLastDayOfTheYear", birthday("12-29-1990", "0", "2"), "2027-02-05T10:00:00", true, false},
    {"LunarNewYear", birthday("01-01-1990", "0", "2"), "2027-02-05T10:00:00", false, true},
    // Lunar 2027-01-02 is 2027-02-07: five days ahead falls before lunar new year.
    {"LunarAdvanceAcrossNewYearToday", birthday("01-02-1990", "5", "2"), "2027-02-02T10:00:00",
     true, false},
    {"LunarAdvanceAcrossNewYearTomorrow", birthday("01-02-1990", "5", "2"), "2027-02-01T10:00:00",
     false, true},
    // 2033 has a leap eleventh month: only the ordinary one counts.
    {"LunarOrdinaryMonthNotTheLeapOne", birthday("11-01-1990", "0", "2"), "2033-11-22T10:00:00",
     true, false},
    {"LunarLeapMonthIsNotTheBirthday", birthday("11-01-1990", "0", "2"), "2033-12-22T10:00:00",
     false, false},
};

// The generator names each test after its case, so a failure reads as
// Cycles/ScheduleBuildTest.BuildsTheRightDays/OnceToday and not as a bare index.
INSTANTIATE_TEST_SUITE_P(Cycles, ScheduleBuildTest, ::testing::ValuesIn(buildCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ScheduleRowsTest = TaskFileFixture;

// What the monitor fires, building its table at `from` and every 24 hours from then on, is what
// the occurrence engine says the task does: the same seconds, for every cycle.
TEST_F(ScheduleRowsTest, TheDayTableFiresWhatTheEngineSays) {
    // Covers cycle codes 1 to 9, with a window on one minute task and one weekly task, and a
    // birthday in each calendar. The dates are chosen to fall inside the eight days from 15
    // December, or the last check of the loop would fail.
    const std::vector<Task> tasks = {
        once("1", "2026-12-17"),
        every("3", "2026-12-01"),
        cycle("3", "5"),
        valid(cycle("4", "45"), "46372.5,46374.25"),
        cycle("5", "136"),
        valid(cycle("5", "1234567"), "46373,46375"),
        cycle("6", "19"),
        cycle("7", "12-20"),
        once("8", "2026-12-18"),
        birthday("12-19-1990", "2"),
        birthday("11-10-1990", "1", "2"),
    };
    const QDateTime from = at("2026-12-15T10:20:30");
    constexpr int Days = 8;
    for (const Task& task : tasks) {
        TaskFile& tasksFile = file({task});
        std::vector<qint64> fired;
        for (int k = 0; k < Days; ++k) {
            // Each table answers for exactly 86400 seconds, from begin to end inclusive. The next
            // one starts at end + 1, so an occurrence can be neither counted twice nor lost
            // between two tables.
            const qint64 begin = wallSecond(from) + k * SecondsPerDay;
            const qint64 end = begin + SecondsPerDay - 1;
            for (const DayRow& row : buildDayTable(tasksFile, from.addDays(k)).rows)
                for (auto due = DueRows::dueWithin(row, begin, end); due;
                     due = DueRows::dueWithin(row, due->first + 1, end))
                    fired.push_back(due->first);
        }
        // Seconds were gathered table by table and row by row, so they are put in time order
        // before being compared with the engine's list.
        std::sort(fired.begin(), fired.end());
        const TaskSchedule schedule = TaskSchedule::of(tasksFile.root().child(0));
        std::vector<qint64> expected;
        for (const QDateTime& moment :
             schedule.between(from, from.addDays(Days).addSecs(-1), 100000))
            expected.push_back(wallSecond(moment));
        EXPECT_EQ(fired, expected)
            << task.cycle.toStdString() << " " << task.cycleSet.toStdString();
        // Two empty lists would also be equal; this makes sure that the comparison above said
        // something.
        EXPECT_FALSE(expected.empty()) << task.cycle.toStdString();
    }
}

// An occurrence still to come that the manager skipped gets no row; one that has passed keeps
// its row, and a task that fires all day is never skipped by a day's mark.
TEST_F(ScheduleRowsTest, ASkippedOccurrenceStillToComeGetsNoRow) {
    TaskFile& tasks = file({every("1", "2026-12-01"), cycle("4", "30")});
    // Marks every day of every task as skipped, so whatever rows remain were kept in spite of a
    // mark.
    const auto skippedAll = [](const QDate&, const QString&) { return true; };
    const auto rows = [&](const char* now) {
        std::vector<std::pair<int, QDate>> out;
        for (const DayRow& row : buildDayTable(tasks, at(now), skippedAll).rows)
            out.emplace_back(row.ID, row.Date);
        return out;
    };
    // 09:00 is the daily task's time: at 10:00 today's has passed, tomorrow's is to come.
    EXPECT_EQ(
        rows("2026-12-15T10:00:00"),
        (std::vector<std::pair<int, QDate>>{{0, QDate(2026, 12, 15)}, {1, QDate(2026, 12, 15)}}));
    // An hour before the alarm both today's and tomorrow's occurrences are still to come, so the
    // daily task has no row left and only the 30-minute task stays.
    EXPECT_EQ(rows("2026-12-15T08:00:00"),
              (std::vector<std::pair<int, QDate>>{{1, QDate(2026, 12, 15)}}));
}

TEST_F(ScheduleRowsTest, RowsCarryTheTaskInFileOrder) {
    Task first = every("1", "2026-12-01");
    first.title = QString(300, QChar(u'长'));             // kept whole
    first.time = QStringLiteral("46000.333333333333333"); // the day part is dropped
    first.alarmBetween = QStringLiteral("-2");
    Task second = cycle("5", "3");
    second.type = QStringLiteral("Open");
    second.content = QStringLiteral("/home/u/a b.txt");
    // Would give a row for Wednesday if it were active. It gets none, but it still takes up
    // position 2.
    Task skippedState = cycle("5", "3");
    skippedState.state = QStringLiteral("3");
    Task third = cycle("4", "10");
    third.calendar = QStringLiteral("1");
    Task shut = cycle("5", "2");
    shut.type = QStringLiteral("Shut");
    // The leading space is deliberate: the action number must still read as 3.
    shut.content = QStringLiteral(" 3");
    Task born = birthday("12-16-1980", "1", "1"); // solar, a day ahead: today
    TaskFile& tasks = file({first, second, skippedState, third, shut, born});

    const ScheduleBuild build = buildDayTable(tasks, at("2026-12-15T10:00:00"));
    // The 15th is a Tuesday. The daily task gives two rows, today and tomorrow; the Open task one
    // for Wednesday; the 10-minute task one; the Shut task one for today; the birthday one, a day
    // ahead of 16 December. That makes six.
    ASSERT_EQ(build.rows.size(), 6u);
    const DayRow& r0 = build.rows[0];
    EXPECT_EQ(r0.Type, TaskType::Alarm);
    EXPECT_EQ(r0.Cycle, Cycle::EveryDays);
    EXPECT_FALSE(r0.SpeakTime);
    EXPECT_EQ(r0.Title, first.title);
    EXPECT_EQ(r0.Date, QDate(2026, 12, 15));
    EXPECT_EQ(r0.Time, QTime(8, 0, 0));
    EXPECT_EQ(r0.AlarmBetween, -2);
    EXPECT_EQ(r0.ID, 0);
    EXPECT_EQ(r0.GUID, u"G0");
    EXPECT_EQ(build.rows[1].Date, QDate(2026, 12, 16));
    EXPECT_EQ(build.rows[1].ID, 0);
    EXPECT_EQ(build.rows[2].Type, TaskType::Open);
    EXPECT_EQ(build.rows[2].ID, 1);
    EXPECT_EQ(build.rows[2].Content.text, u"/home/u/a b.txt");
    EXPECT_FALSE(build.rows[2].AlarmBetween.has_value()); // empty: null, reads as 0
    EXPECT_EQ(build.rows[2].alarmBetween(), 0);
    EXPECT_EQ(build.rows[3].ID, 3); // the retired task still counts in positions
    EXPECT_EQ(build.rows[3].Cycle, Cycle::EveryMinutes);
    EXPECT_FALSE(build.rows[3].Calendar);
    EXPECT_EQ(build.rows[3].Time, QTime(9, 0, 0));
    // Each kind's Content as it acts on it; a birthday's date of birth.
    EXPECT_EQ(build.rows[4].Type, TaskType::Shut);
    EXPECT_EQ(build.rows[4].Content.number, 3);
    EXPECT_TRUE(build.rows[4].Content.text.isEmpty());
    const DayRow& r5 = build.rows[5];
    EXPECT_EQ(r5.Type, TaskType::Birthday);
    EXPECT_EQ(r5.Content.number, 1);
    EXPECT_FALSE(r5.Calendar);
    EXPECT_EQ(r5.Birth.month, 12);
    EXPECT_EQ(r5.Birth.day, 16);
    EXPECT_EQ(r5.Birth.year, 1980);
    // Every row carries its task's rule.
    for (const DayRow& row : build.rows)
        EXPECT_TRUE(row.schedule) << row.ID;
}

TEST_F(ScheduleRowsTest, TasksThatDoNotConvertAreSkippedAndTheRestIsBuilt) {
    // From here each faulty task has one fault and is otherwise complete, so the field named in
    // skipped can only come from that fault.
    Task badDate = once("1", "yesterday");
    Task zeroEvery = every("0", "2026-12-01");
    Task noComma = valid(cycle("3", "1"), "46000");
    Task badTime = cycle("4", "5");
    badTime.time = QStringLiteral("9:00");
    Task badRing = cycle("4", "5");
    badRing.alarmBetween = QStringLiteral("never");
    Task badLunar = birthday("ab-01-1990", "0", "2");
    Task badTimeNoRow = cycle("5", "");
    badTimeNoRow.time = QStringLiteral("x"); // named although it never occurs
    // Put in twice, at positions 1 and 8, between faulty tasks: a fault must stop neither the
    // build nor the tasks after it.
    const Task good = cycle("4", "5");
    const Task badMinutes = cycle("4", "every");
    // Forms and ranges the cycle does not take, and a cycle the element does not have: never
    // rung, named like the rest.
    const Task monthlyOneDigit = cycle("6", "5");
    // The separator between month and day is not checked ("12/15" is accepted above), but both
    // numbers need two digits, so "3-8" is refused.
    const Task yearlyOneDigit = cycle("7", "3-8");
    const Task everyMinusThree = every("-3", "2026-12-01");
    // The code is a known one, only not for an Alarm element. The fault is therefore named under
    // Cycle and not under CycleSet.
    Task alarmCountdown = cycle("8");
    alarmCountdown.date = QStringLiteral("2026-12-15");
    // What the row's action reads: a power action and a year of birth that are no numbers.
    Task badAction = cycle("5", "2");
    badAction.type = QStringLiteral("Shut");
    badAction.content = QStringLiteral("soon");
    const Task badYear = birthday("12-16-19xx", "1");
    TaskFile& tasks = file({badDate, good, zeroEvery, noComma, badTime, badRing, badLunar,
                            badTimeNoRow, good, badMinutes, monthlyOneDigit, yearlyOneDigit,
                            everyMinusThree, alarmCountdown, badAction, badYear});

    const ScheduleBuild build = buildDayTable(tasks, at("2026-12-15T10:00:00"));
    ASSERT_EQ(build.rows.size(), 2u);
    EXPECT_EQ(build.rows[0].ID, 1);
    EXPECT_EQ(build.rows[1].ID, 8);
    std::vector<std::pair<int, QString>> skipped;
    for (const SkippedTask& s : build.skipped)
        skipped.emplace_back(s.id, s.field);
    // In file order, with 1 and 8 absent because those tasks were built. A task is named under one
    // field only, even though others of its fields depend on it.
    const std::vector<std::pair<int, QString>> expected = {
        {0, "Date"},         {2, "CycleSet"},  {3, "StartStopDate"}, {4, "Time"},
        {5, "AlarmBetween"}, {6, "CycleSet"},  {7, "Time"},          {9, "CycleSet"},
        {10, "CycleSet"},    {11, "CycleSet"}, {12, "CycleSet"},     {13, "Cycle"},
        {14, "Content"},     {15, "CycleSet"}};
    EXPECT_EQ(skipped, expected);
    EXPECT_EQ(build.skipped[0].guid, u"G0");
    EXPECT_EQ(build.skipped[0].value, u"yesterday");

    const QString message = describeSkippedTasks(QStringLiteral("/p/Date.xml"), build.skipped);
    EXPECT_TRUE(message.contains(u"/p/Date.xml"));
    EXPECT_TRUE(message.contains(u"task 5"));
    EXPECT_TRUE(message.contains(u"G5"));
    EXPECT_TRUE(message.contains(u"AlarmBetween"));
    // One line break for each of the 14 skipped tasks.
    EXPECT_EQ(message.count(QLatin1Char('\n')), 14);
    // Each with what is wrong.
    EXPECT_TRUE(message.contains(u"CycleSet 的值“5”无效：每月的日子应为两位数字（01 到 31）"))
        << message.toStdString();
    EXPECT_TRUE(message.contains(u"Alarm 任务不能用周期 8")) << message.toStdString();
}

TEST_F(ScheduleRowsTest, UnknownCycleIsNamedAndNeverBuilt) {
    // The code is compared as text: "05" is not 5, unlike the interval of a daily task, where "01"
    // counts as 1. The empty code leaves the Cycle element out and is still reported, with an
    // empty value.
    const char* codes[] = {"05", "x", "abc", "99", ""};
    std::vector<Task> tasks;
    for (const char* code : codes)
        tasks.push_back(cycle(code, "1234567"));
    // A good task behind the unknown ones, at position 5. It rings on every weekday, which gives
    // the two rows expected below.
    tasks.push_back(cycle("5", "1234567"));
    const ScheduleBuild build = buildDayTable(file(tasks), at("2026-12-15T10:00:00"));
    ASSERT_EQ(build.rows.size(), 2u);
    EXPECT_EQ(build.rows[0].ID, 5);
    ASSERT_EQ(build.skipped.size(), std::size(codes));
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        EXPECT_EQ(build.skipped[i].field, u"Cycle");
        EXPECT_EQ(build.skipped[i].value, QString::fromLatin1(codes[i]));
    }
}

TEST_F(ScheduleRowsTest, TimeIsTruncatedToWholeSecondsWithinItsDay) {
    // Cutting alone would not do. 0.3333333333 of a day is 28799.999997 s and must read as
    // 08:00:00, so a hair below a whole second counts as that second. 0.99999999999 is just as
    // close to midnight but must stay on its day as 23:59:59. 0.500011 is 43200.95 s, and that
    // large a fraction is dropped.
    const std::pair<const char*, QTime> cases[] = {
        {"0.99999999999", QTime(23, 59, 59)}, // just below midnight: the day's last second
        {"46371.99999999999", QTime(23, 59, 59)},
        {"41574.3333333333", QTime(8, 0, 0)}, // a stored 08:00:00 lies a hair below it
        {"0.500011", QTime(12, 0, 0)},        // 12:00:00.950 is still 12:00:00
        {"0.75", QTime(18, 0, 0)},
    };
    for (const auto& [time, expected] : cases) {
        SCOPED_TRACE(time);
        Task daily = cycle("5", "1234567");
        daily.time = QString::fromLatin1(time);
        // The build is at midnight, so both today's and tomorrow's rows exist for each time tried.
        const ScheduleBuild build = buildDayTable(file({daily}), at("2026-12-15T00:00:00"));
        ASSERT_EQ(build.rows.size(), 2u);
        EXPECT_EQ(build.rows[0].Time, expected);
        EXPECT_EQ(build.rows[0].Date, QDate(2026, 12, 15));
    }
}

TEST_F(ScheduleRowsTest, NothingActiveGivesAnEmptyTable) {
    // Dated on the day of the build, so its state is the only thing that can keep it out of the
    // table.
    Task done = once("1", "2026-12-15");
    done.state = QStringLiteral("3");
    Task missed = done;
    missed.state = QStringLiteral("4");
    Task off = cycle("4", "1");
    // An empty state writes no State element, so this also covers a task without one.
    off.state = QString();
    EXPECT_TRUE(buildDayTable(file({done, missed, off}), at("2026-12-15T10:00:00")).rows.empty());
}

// ---- Missed tasks ----

struct MissCase {
    const char* name;
    Task task;
    const char* now;
    // False covers several reasons: not due yet, not its day, outside its window, created or
    // changed too late, or a cycle that is never listed.
    bool listed;
    const char* workDate = nullptr; // nullptr: today
};

class MissedTaskTest : public TaskFileFixture, public ::testing::WithParamInterface<MissCase> {};

TEST_P(MissedTaskTest, ListsWhatWasMissed) {
    const MissCase& c = GetParam();
    const QDateTime now = at(c.now);
    TaskFile& tasks = file({c.task});
    // A faulty task is left out of the scan as well. Without this check, a mistake in a case that
    // expects nothing would pass unnoticed.
    ASSERT_TRUE(buildDayTable(tasks, now).skipped.empty()); // the task has no fault
    // This form is given no last run, so recurring tasks are looked at for today only. A one-time
    // task of an earlier day is listed all the same, under its own date.
    const MissedScan scan = findMissedTasks(tasks, now, [](const QString&) { return false; });
    ASSERT_EQ(scan.missed.size(), c.listed ? 1u : 0u);
    if (!c.listed)
        return;
    const MissedTask& m = scan.missed[0];
    const QString expectedDate = c.workDate ? serialOf(QString::fromLatin1(c.workDate))
                                            : formatNumber(daySerial(now.date()));
    EXPECT_EQ(m.workDate, expectedDate);
    // The time is carried as the text in the file, not parsed and written again.
    EXPECT_EQ(m.workTime, c.task.time);
    // Only a one-time task has to be retired once it was missed. A countdown also ends, but it is
    // not marked for that.
    EXPECT_EQ(m.retire, c.task.cycle == u"1");
}

Task at9(Task t, const char* time = "0.375") {
    t.time = time;
    return t;
}
// The GUID begins with the moment of creation: "2026121614360012" was made on 2026-12-16 at
// 14:36:00. A 09:00 occurrence of that day came before the task existed and is not owed.
Task createdAt(Task t, const char* guid) {
    t.guid = QString::fromLatin1(guid);
    return t;
}
Task changedAt(Task t, const char* serial) {
    // Dated in 2020, long before the occurrences tested, so that only the change time can rule
    // them out.
    t.guid = QStringLiteral("2020010100000000");
    t.changeTime = QString::fromLatin1(serial);
    return t;
}

// 2026-12-16 is a Wednesday.
const MissCase missCases[] = {
    {"OnceTodayPassed", once("1", "2026-12-16"), "2026-12-16T10:00:00", true},
    {"OnceTodayNotYet", once("1", "2026-12-16"), "2026-12-16T08:00:00", false},
    {"OnceTodayThisVerySecond", once("1", "2026-12-16"), "2026-12-16T09:00:00", false},
    {"OnceDaysAgoWithItsOwnDate", at9(once("1", "2026-12-13"), "0.99"), "2026-12-16T08:00:00", true,
     "2026-12-13"},
    {"OnceInTheFuture", once("1", "2026-12-17"), "2026-12-16T10:00:00", false},
    {"EveryNDaysToday", every("3", "2026-12-10"), "2026-12-16T10:00:00", true},
    {"EveryNDaysInTheFuture", every("3", "2026-12-22"), "2026-12-16T10:00:00", true},
    {"EveryNDaysOffDay", every("3", "2026-12-11"), "2026-12-16T10:00:00", false},
    {"WeeklyWednesday", at9(cycle("5", "135"), "0.2916666666666667"), "2026-12-16T08:00:00", true},
    {"WeeklyOtherDays", cycle("5", "1246"), "2026-12-16T10:00:00", false},
    {"MonthlyToday", cycle("6", "16"), "2026-12-16T10:00:00", true},
    {"YearlyToday", cycle("7", "12-16"), "2026-12-16T10:00:00", true},
    {"YearlyOtherDay", cycle("7", "12-15"), "2026-12-16T10:00:00", false},
    {"CountdownToday", once("8", "2026-12-16"), "2026-12-16T10:00:00", true},
    {"CountdownYesterdayNotListed", once("8", "2026-12-15"), "2026-12-16T10:00:00", false},
    {"BirthdayNever", birthday("12-16-1980", "0"), "2026-12-16T10:00:00", false},
    {"HoursNever", cycle("3", "1"), "2026-12-16T10:00:00", false},
    {"MinutesNever", cycle("4", "1"), "2026-12-16T10:00:00", false},
    // Only what was owed: inside the validity window, and not before the task existed or was
    // changed last (46372.6083333333 is 2026-12-16 14:36).
    {"WeeklyWindowOver", valid(cycle("5", "3"), "46000,46370"), "2026-12-16T10:00:00", false},
    {"WeeklyWindowFromTomorrow", valid(cycle("5", "3"), "46373,46400"), "2026-12-16T10:00:00",
     false},
    {"DailyCreatedAfterItsTime", createdAt(every("1", "2026-12-01"), "2026121614360012"),
     "2026-12-16T15:00:00", false},
    {"DailyCreatedBeforeItsTime", createdAt(every("1", "2026-12-01"), "2026121607000012"),
     "2026-12-16T15:00:00", true},
    {"DailyChangedAfterItsTime", changedAt(every("1", "2026-12-01"), "46372.6083333333"),
     "2026-12-16T15:00:00", false},
    {"OnceEnabledAfterItsMoment", changedAt(once("1", "2026-12-16"), "46372.6083333333"),
     "2026-12-16T15:00:00", false},
    {"OnceOfAnEarlierDayEnabledAfterIt", changedAt(once("1", "2026-12-13"), "46372.6083333333"),
     "2026-12-16T15:00:00", false},
    {"CountdownCreatedBeforeItsEnd", createdAt(once("8", "2026-12-16"), "2026121601000000"),
     "2026-12-16T10:00:00", true},
};

INSTANTIATE_TEST_SUITE_P(Cycles, MissedTaskTest, ::testing::ValuesIn(missCases),
                         [](const auto& info) { return std::string(info.param.name); });

using MissedTasksTest = TaskFileFixture;

TEST_F(MissedTasksTest, HandledTodayMarksHideTodaysOccurrencesOnly) {
    Task today = once("1", "2026-12-16");
    Task past = once("1", "2026-12-01");
    Task weekly = cycle("5", "3");
    Task countdown = once("8", "2026-12-16");
    countdown.type = QStringLiteral("CountDown");
    countdown.content = QStringLiteral("not shown");
    TaskFile& tasks = file({today, past, weekly, countdown});
    // G3 is left without a mark to show that a countdown due today is listed. G1 is marked but
    // lies on an earlier day, and marks in this form speak only for today.
    const QSet<QString> handled = {QStringLiteral("G0"), QStringLiteral("G1"),
                                   QStringLiteral("G2")};
    const MissedScan scan = findMissedTasks(tasks, at("2026-12-16T10:00:00"),
                                            [&](const QString& g) { return handled.contains(g); });
    ASSERT_EQ(scan.missed.size(), 2u);
    EXPECT_EQ(scan.missed[0].guid, u"G1"); // a past one-time task whatever the marks say
    EXPECT_EQ(scan.missed[1].guid, u"G3");
    EXPECT_EQ(scan.missed[1].type, u"CountDown");
    // A countdown's Content is not passed on, though the file has one.
    EXPECT_TRUE(scan.missed[1].content.isEmpty());
}

TEST_F(MissedTasksTest, TasksThatDoNotConvertAreLeftOut) {
    Task badDate = once("1", "soon");
    Task badTime = cycle("5", "3");
    // Leaves the Time element out altogether. The weekly task falls on the day of the scan, so it
    // would be listed if its time could be read.
    badTime.time = QString();
    Task zero = every("0", "2026-12-01");
    Task good = cycle("5", "3");
    const MissedScan scan =
        findMissedTasks(file({badDate, badTime, zero, good}), at("2026-12-16T10:00:00"),
                        [](const QString&) { return false; });
    // Left out, and named by the schedule build alone (once at start, not twice).
    ASSERT_EQ(scan.missed.size(), 1u);
    EXPECT_EQ(scan.missed[0].id, 3);
}

TEST_F(MissedTasksTest, RetiringRereadsTheFileAndFindsTasksByGuid) {
    Task a = once("1", "2026-12-01");
    a.guid = QStringLiteral("A");
    Task b = once("1", "2026-12-02");
    b.guid = QStringLiteral("B");
    TaskFile& tasks = file({a, b});
    // The manager puts a task in front after the scan: positions shift, GUIDs do not.
    Task added = cycle("5", "1");
    added.guid = QStringLiteral("NEW");
    // Bypasses tasks, whose document in memory still has A and B at positions 0 and 1. On disk
    // they are now at 1 and 2.
    writeRaw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>" + taskXml(added, 9) +
             taskXml(a, 0) + taskXml(b, 1) + "</Data>\n");
    // The positions come from before the change. Position 0 now holds NEW, so A is looked up by
    // its GUID, and so is B. GONE is found nowhere and changes nothing, which leaves two tasks
    // changed.
    EXPECT_EQ(setTaskStates(tasks, {{"A", 0}, {"B", 1}, {"GONE", 2}}, QStringLiteral("4")), 2);

    TaskFile reread(tasks.path());
    ASSERT_TRUE(reread.load());
    ASSERT_EQ(reread.root().childCount(), 3);
    EXPECT_EQ(reread.root().child(0).field(QStringLiteral("State")), u"1");
    EXPECT_EQ(reread.root().child(1).field(QStringLiteral("State")), u"4");
    EXPECT_EQ(reread.root().child(2).field(QStringLiteral("State")), u"4");
}

TEST_F(MissedTasksTest, AnEarlierOneTimeTaskMarkedOnItsDayIsNotListed) {
    // It rang on the 14th, but its retirement could not be written; its mark could.
    Task rang = once("1", "2026-12-14");
    rang.guid = QStringLiteral("RANG");
    Task missed = once("1", "2026-12-14");
    missed.guid = QStringLiteral("MISSED");
    // Here the predicate also gets the day, so a mark can answer for an earlier date. Both tasks
    // share the same date and time; the mark is all that separates them.
    const MissedScan scan = findMissedTasks(
        file({rang, missed}), at("2026-12-15T10:00:00"), [](const QDate& day, const QString& guid) {
            return day == QDate(2026, 12, 14) && guid == u"RANG";
        });
    ASSERT_EQ(scan.missed.size(), 1u);
    EXPECT_EQ(scan.missed[0].guid, u"MISSED");
}

Task named(Task t, const char* guid, const char* time) {
    t.guid = QString::fromLatin1(guid);
    t.time = QString::fromLatin1(time);
    return t;
}

// Several missed occurrences of one task become one row with a count. The row shows the latest of
// them, and the rows are ordered by that moment.
TEST_F(MissedTasksTest, ListsEveryOwedOccurrenceSinceTheMonitorLastRanOneRowPerTaskInTimeOrder) {
    // Off from Saturday 2026-12-19 15:00 to Tuesday 2026-12-22 09:00.
    const QDateTime lastRan = at("2026-12-19T15:00:00");
    const QDateTime now = at("2026-12-22T09:00:00");
    const Task tasks[] = {
        named(cycle("5", "12345"), "WORKDAY", "0.3125"),              // 07:30 Mon, Tue
        named(cycle("5", "1"), "MEETING", "0.375"),                   // 09:00 Mon
        named(cycle("7", "12-20"), "YEARLY", "0.375"),                // 09:00 Sun
        named(every("3", "2026-12-19"), "EVERY3", "0.8333333333"),    // 20:00 Sat (after 15:00)
        named(every("1", "2026-12-01"), "DAILY", "0.3333333333"),     // 08:00 Sun, Mon, Tue
        named(every("1", "2026-12-01"), "MARKED", "0.3333333333"),    // Monday's was handled
        named(every("1", "2026-12-01"), "BEFORE", "0.5833333333"),    // 14:00: Saturday's rang
        named(once("1", "2026-12-20"), "ONCE", "0.4166666666666667"), // 10:00 Sun
        named(once("8", "2026-12-21"), "COUNTDOWN", "0.5"),           // 12:00 Mon
        named(changedAt(every("1", "2026-12-01"), "46377.5"), "CHANGED", "0.3333333333"),
        named(cycle("5", "2"), "LATER", "0.5"), // 12:00 Tue: not yet
    };
    TaskFile& loaded = file(std::vector<Task>(std::begin(tasks), std::end(tasks)));
    ASSERT_TRUE(buildDayTable(loaded, now).skipped.empty()); // no task has a fault
    const MissedScan scan =
        findMissedTasks(loaded, now, lastRan, [](const QDate& day, const QString& guid) {
            return guid == u"MARKED" && day == QDate(2026, 12, 21);
        });
    struct Row {
        const char* guid;
        const char* moment;
        int times;
        const char* earlierDay; // nullptr: today's
    };
    // DAILY was missed at 08:00 on Sunday, Monday and Tuesday: times is 3 and the moment is
    // Tuesday's. MARKED loses Monday and has 2. BEFORE rang on Saturday at 14:00, ahead of the
    // last run, so Sunday and Monday are left. CHANGED was altered on Monday at 12:00 (serial
    // 46377.5), so only Tuesday is owed. LATER is absent because Tuesday 12:00 is still to come.
    const Row expected[] = {
        {"EVERY3", "2026-12-19T20:00:00", 1, "2026-12-19"},
        {"YEARLY", "2026-12-20T09:00:00", 1, "2026-12-20"},
        {"ONCE", "2026-12-20T10:00:00", 1, "2026-12-20"},
        {"BEFORE", "2026-12-21T14:00:00", 2, "2026-12-21"},
        {"MEETING", "2026-12-21T09:00:00", 1, "2026-12-21"},
        {"COUNTDOWN", "2026-12-21T12:00:00", 1, "2026-12-21"},
        {"WORKDAY", "2026-12-22T07:30:00", 2, nullptr},
        {"DAILY", "2026-12-22T08:00:00", 3, nullptr},
        {"MARKED", "2026-12-22T08:00:00", 2, nullptr},
        {"CHANGED", "2026-12-22T08:00:00", 1, nullptr},
    };
    std::vector<const Row*> sorted;
    for (const Row& row : expected)
        sorted.push_back(&row);
    // The moments are written in one fixed form, so comparing them as text puts them in time
    // order. The sort has to be stable: DAILY, MARKED and CHANGED share Tuesday 08:00 and must
    // keep their order in the file.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Row* a, const Row* b) {
        return QByteArray(a->moment) < QByteArray(b->moment);
    });
    ASSERT_EQ(scan.missed.size(), sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Row& row = *sorted[i];
        const MissedTask& m = scan.missed[i];
        SCOPED_TRACE(row.guid);
        EXPECT_EQ(m.guid, QString::fromLatin1(row.guid));
        EXPECT_EQ(fromWallSecond(m.at), at(row.moment));
        EXPECT_EQ(m.workDate, formatNumber(daySerial(at(row.moment).date())));
        EXPECT_EQ(m.times, row.times);
        // An invalid date says that the latest missed occurrence is today's; otherwise this is its
        // day.
        EXPECT_EQ(m.earlierDay, row.earlierDay ? at(row.earlierDay).date() : QDate());
        EXPECT_EQ(m.retire, m.guid == u"ONCE");
    }
}

TEST_F(MissedTasksTest, LooksBackAtMostThirtyOneDaysAndAtLeastToTheStartOfToday) {
    const QDateTime now = at("2026-12-22T09:00:00");
    TaskFile& tasks = file({named(every("1", "2026-01-01"), "DAILY", "0.3333333333")});
    const auto none = [](const QDate&, const QString&) { return false; };
    // The look-back starts at the last run, but no earlier than 31 days ago and no later than the
    // start of today. With a run on 2026-12-21 at 07:00, the 08:00 alarms of the 21st and the 22nd
    // count, which makes 2.
    const std::pair<std::optional<QDateTime>, int> cases[] = {
        {at("2026-10-01T00:00:00"), MissedLookBackDays}, // long ago: the last 31 days only
        {at("2026-12-21T07:00:00"), 2},                  // yesterday before 08:00
        {at("2026-12-22T08:30:00"), 1},                  // ran today: today's still listed
        {at("2027-01-05T08:30:00"), 1},                  // a record from the future: today
        {std::nullopt, 1},                               // never recorded: today
    };
    for (const auto& [lastRan, times] : cases) {
        SCOPED_TRACE(lastRan ? lastRan->toString(Qt::ISODate).toStdString() : "none");
        const MissedScan scan = findMissedTasks(tasks, now, lastRan, none);
        ASSERT_EQ(scan.missed.size(), 1u);
        EXPECT_EQ(scan.missed[0].times, times);
        // However far back the count goes, the row stands at the latest occurrence.
        EXPECT_EQ(fromWallSecond(scan.missed[0].at), at("2026-12-22T08:00:00"));
    }
}

TEST_F(MissedTasksTest, RetiringTakesTheTaskAtItsPositionWhenItsGuidIsStillThere) {
    // A copied task shares its GUID: only the one at the position named is retired.
    Task today = once("1", "2026-12-15");
    today.guid = QStringLiteral("SAME");
    Task tomorrow = once("1", "2026-12-16");
    tomorrow.guid = QStringLiteral("SAME");
    Task other = cycle("5", "1");
    TaskFile& tasks = file({tomorrow, today, other});
    // The position is tried first, and its GUID matches. A search by GUID alone would stop at the
    // copy in position 0, which is not due until tomorrow.
    EXPECT_EQ(setTaskStates(tasks, {{"SAME", 1}}, QStringLiteral("3")), 1);
    TaskFile reread(tasks.path());
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.root().child(0).field(QStringLiteral("State")), u"1");
    EXPECT_EQ(reread.root().child(1).field(QStringLiteral("State")), u"3");

    // A task without a GUID is found at its position only.
    Task bare = once("1", "2026-12-15");
    // The same TaskFile object as tasks, now with other content. The path is unchanged too, so
    // reread only has to load again.
    TaskFile& plain = file({other, bare});
    // Removes the element that taskXml always writes, since an empty guid in Task would become
    // "G1".
    writeRaw(readRaw().replace("<GUID>G1</GUID>", ""));
    // Position 1 has no GUID and matches the empty one. Position 0 holds a task with GUID G0, so
    // it does not match, and an empty GUID is not searched for elsewhere. Only one task changes.
    EXPECT_EQ(setTaskStates(plain, {{"", 1}, {"", 0}}, QStringLiteral("3")), 1);
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.root().child(0).field(QStringLiteral("State")), u"1");
    EXPECT_EQ(reread.root().child(1).field(QStringLiteral("State")), u"3");
}

TEST_F(MissedTasksTest, RetiringNeverWritesOverAFileThatDoesNotParse) {
    TaskFile& tasks = file({once("1", "2026-12-01")});
    // Damages the file after a good load. The state change has to read the disk again and fail
    // there; saving the document in memory would replace these bytes.
    writeRaw("<Data><Alarm></Data>");
    EXPECT_ANY_THROW(setTaskStates(tasks, {{"G0", 0}}, QStringLiteral("4")));
    EXPECT_EQ(readRaw(), QByteArray("<Data><Alarm></Data>"));
}

} // namespace
