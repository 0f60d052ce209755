// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/schedule/Dispatcher.h"

#include "core/DateTimeSerial.h"
#include "core/Occurrences.h"
#include "core/TaskFields.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A row of an alarm of that cycle on `date`, with the rule its fields give; an interval that does
// not convert gives no rule (such a task has no row in a built table), and such a row is never
// due at the seconds of a repetition.
DayRow row(const char* cycle, QDate date, QTime time, const char* set = "") {
    DayRow r;
    r.Cycle = cycleOf(QLatin1String(cycle)).value();
    r.Date = date;
    r.Time = time;
    try {
        r.schedule = std::make_shared<const TaskSchedule>(
            TaskSchedule::read([&](const QString& field) -> QString {
                if (field == u"Cycle")
                    return QLatin1String(cycle);
                if (field == u"CycleSet")
                    return QLatin1String(set);
                if (field == u"Date")
                    return formatNumber(daySerial(date));
                if (field == u"Time")
                    return formatNumber(time.msecsSinceStartOfDay() / 86400000.0);
                return {};
            }));
    } catch (const TaskFieldError&) {
    }
    return r;
}

const QDate kToday(2026, 12, 15);
QDateTime at(int h, int m, int s, int ms = 0, QDate day = kToday) {
    return QDateTime(day, QTime(h, m, s, ms));
}

// The row's fields: the row itself is made in the test, after static initialisation.
struct RowFields {
    const char* cycle;
    QDate date;
    QTime time;
    const char* set = "";
};
struct DueCase {
    const char* name;
    RowFields row;
    QTime time;
    bool due;
};

class DueAtTest : public ::testing::TestWithParam<DueCase> {};

TEST_P(DueAtTest, MatchesTheRowsSecond) {
    const DueCase& c = GetParam();
    const DayRow r = row(c.row.cycle, c.row.date, c.row.time, c.row.set);
    EXPECT_EQ(DueRows::dueAt(r, DueRows::wallSecond(kToday, c.time)), c.due);
}

const DueCase dueCases[] = {
    {"OnceAtItsSecond", {"1", kToday, QTime(8, 0, 0)}, QTime(8, 0, 0), true},
    {"OnceASecondLater", {"1", kToday, QTime(8, 0, 0)}, QTime(8, 0, 1), false},
    {"OnceTomorrowsRow", {"1", kToday.addDays(1), QTime(8, 0, 0)}, QTime(8, 0, 0), false},
    {"MinutesEveryHourAt10", {"4", kToday, QTime(12, 10, 0), "60"}, QTime(3, 10, 0), true},
    {"MinutesNotAt11", {"4", kToday, QTime(12, 10, 0), "60"}, QTime(3, 11, 0), false},
    {"MinutesBeforeTheTaskTime", {"4", kToday, QTime(12, 0, 0), "30"}, QTime(0, 0, 0), true},
    {"MinutesLastHalfHour", {"4", kToday, QTime(12, 0, 0), "30"}, QTime(23, 30, 0), true},
    {"HoursEvery5At02", {"3", kToday, QTime(12, 0, 0), "5"}, QTime(2, 0, 0), true},
    {"HoursEvery5At22", {"3", kToday, QTime(12, 0, 0), "5"}, QTime(22, 0, 0), true},
    {"HoursEvery5Not03", {"3", kToday, QTime(12, 0, 0), "5"}, QTime(3, 0, 0), false},
    // A row is due on its day and the next only: a row of an earlier build is never due today.
    {"HoursOnItsOwnDayOnly",
     {"3", kToday.addDays(-3), QTime(12, 0, 0), "1"},
     QTime(9, 0, 0),
     false},
    {"HoursZeroNever", {"3", kToday, QTime(12, 0, 0), "0"}, QTime(12, 0, 0), false},
    {"HoursNotANumberNever", {"3", kToday, QTime(12, 0, 0), "x"}, QTime(12, 0, 0), false},
};

INSTANTIATE_TEST_SUITE_P(Rows, DueAtTest, ::testing::ValuesIn(dueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DueRows, EachRunLooksBackToTheLastSecondExamined) {
    const DayTable table = {row("1", kToday, QTime(8, 0, 0)), row("2", kToday, QTime(8, 0, 2)),
                            row("5", kToday, QTime(8, 0, 0))};
    DueRows due;
    EXPECT_TRUE(due.run(table, at(7, 59, 59, 990)).rows.empty());
    // The thread was busy: the next run comes 3.5 seconds later and still fires all three, in
    // the order they came due.
    const DueRows::Run late = due.run(table, at(8, 0, 3, 500));
    EXPECT_EQ(late.rows, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(late.skippedSeconds, 0);
    // The same second again fires nothing; the next second neither.
    EXPECT_TRUE(due.run(table, at(8, 0, 3, 900)).rows.empty());
    EXPECT_TRUE(due.run(table, at(8, 0, 4, 5)).rows.empty());
}

TEST(DueRows, FirstRunExaminesItsOwnSecondOnly) {
    const DayTable table = {row("1", kToday, QTime(7, 59, 59)), row("1", kToday, QTime(8, 0, 0))};
    DueRows due;
    EXPECT_EQ(due.run(table, at(8, 0, 0, 400)).rows, std::vector<int>{1});
}

TEST(DueRows, LooksBackOneMinuteAtMost) {
    const DayTable table = {row("1", kToday, QTime(8, 0, 0)), row("1", kToday, QTime(8, 0, 30)),
                            row("4", kToday, QTime(0, 0, 0), "1")};
    DueRows due;
    due.run(table, at(7, 59, 0));
    const DueRows::Run run = due.run(table, at(8, 1, 10));
    // 07:59:01 .. 08:00:10 were never examined: 08:00:00 is left behind, 08:00:30 fires, and
    // the every-minute row fires once for 08:01:00.
    EXPECT_EQ(run.rows, (std::vector<int>{1, 2}));
    EXPECT_EQ(run.skippedSeconds, 70);
    EXPECT_EQ(DueRows::fromWallSecond(run.from), at(8, 0, 11));
}

TEST(DueRows, ClockSetBackFiresAgain) {
    const DayTable table = {row("1", kToday, QTime(8, 0, 0))};
    DueRows due;
    EXPECT_EQ(due.run(table, at(8, 0, 0, 100)).rows, std::vector<int>{0});
    EXPECT_TRUE(due.run(table, at(8, 0, 30)).rows.empty());
    const DueRows::Run back = due.run(table, at(7, 59, 59, 500));
    EXPECT_TRUE(back.clockWentBack);
    EXPECT_TRUE(back.rows.empty());
    EXPECT_EQ(due.run(table, at(8, 0, 0, 200)).rows, std::vector<int>{0});
}

TEST(DueRows, RunsAcrossMidnight) {
    const DayTable table = {row("1", kToday.addDays(1), QTime(0, 0, 0)),
                            row("1", kToday, QTime(23, 59, 59))};
    DueRows due;
    due.run(table, at(23, 59, 58));
    // In the order they came due.
    EXPECT_EQ(due.run(table, at(0, 0, 1, 0, kToday.addDays(1))).rows, (std::vector<int>{1, 0}));
}

// The running time kept pace with the wall clock: the thread was busy, not asleep.
TEST(DueRows, AnAwakeThreadIsOwedEverySecondInTheOrderTheyCameDue) {
    const DayTable table = {row("1", kToday, QTime(8, 5, 0)), row("1", kToday, QTime(8, 0, 0)),
                            row("4", kToday, QTime(0, 0, 30), "1")};
    DueRows due;
    due.run(table, at(7, 59, 0), 0);
    const DueRows::Run run = due.run(table, at(8, 10, 0), 11 * 60 * 1000);
    EXPECT_EQ(run.skippedSeconds, 0);
    // The every-minute row first came due at 07:59:30, once per run.
    EXPECT_EQ(run.rows, (std::vector<int>{2, 1, 0}));
    // The same stretch with the running time standing still (a sleep) is cut to a minute.
    DueRows slept;
    slept.run(table, at(7, 59, 0), 0);
    const DueRows::Run gap = slept.run(table, at(8, 10, 0), 1000);
    EXPECT_GT(gap.skippedSeconds, 0);
    EXPECT_EQ(gap.rows, std::vector<int>{2});
}

TEST(DueRows, StartAndCoverExamineTheirSecondWithoutFiringTwice) {
    const DayTable table = {row("1", kToday, QTime(8, 0, 0)), row("5", kToday, QTime(8, 0, 0))};
    DueRows due;
    // The missed-task scan ran at 07:59:58; the first run comes four seconds late.
    due.startAt(DueRows::wallSecond(at(7, 59, 58)), 0);
    EXPECT_EQ(due.run(table, at(8, 0, 2), 4000).rows, (std::vector<int>{0, 1}));

    // Rows added for a second already examined: only the new one fires.
    DueRows again;
    const DayTable before = {row("5", kToday, QTime(8, 0, 0))};
    EXPECT_EQ(again.run(before, at(8, 0, 0, 5), 0).rows, std::vector<int>{0});
    DayTable after = before;
    after.push_back(row("1", kToday, QTime(8, 0, 0)));
    after.back().GUID = QStringLiteral("new");
    again.cover(DueRows::wallSecond(at(8, 0, 0, 150)), 150);
    EXPECT_EQ(again.run(after, at(8, 0, 1, 5), 1000).rows, std::vector<int>{1});
    // A cover of a second still ahead changes nothing.
    again.cover(DueRows::wallSecond(at(8, 0, 3)), 1100);
    EXPECT_EQ(again.lastExamined(), DueRows::wallSecond(at(8, 0, 1)));
}

TEST(DueRows, RepeatingRowsAreDueAtEveryMultipleWithinAStretch) {
    const DayRow every7 = row("4", kToday, QTime(12, 0, 0), "7");
    const auto within = DueRows::dueWithin(every7, DueRows::wallSecond(at(11, 50, 0)),
                                           DueRows::wallSecond(at(12, 10, 0)));
    ASSERT_TRUE(within.has_value());
    EXPECT_EQ(DueRows::fromWallSecond(within->first), at(11, 53, 0));
    EXPECT_EQ(DueRows::fromWallSecond(within->second), at(12, 7, 0));
    // Across midnight the multiples start again from the task's time of the day.
    const DayRow every6 = row("4", kToday, QTime(12, 0, 0), "6");
    const auto night = DueRows::dueWithin(every6, DueRows::wallSecond(at(23, 57, 0)),
                                          DueRows::wallSecond(at(0, 1, 0, 0, kToday.addDays(1))));
    ASSERT_TRUE(night.has_value());
    EXPECT_EQ(DueRows::fromWallSecond(night->first), at(0, 0, 0, 0, kToday.addDays(1)));
    EXPECT_EQ(DueRows::fromWallSecond(night->second), at(0, 0, 0, 0, kToday.addDays(1)));
    EXPECT_FALSE(DueRows::dueWithin(every7, DueRows::wallSecond(at(12, 1, 0)),
                                    DueRows::wallSecond(at(12, 6, 59))));
}

TEST(DueRows, NextDueIsTheFirstSecondAnyRowComesDue) {
    // One-time rows today and tomorrow, a row every 7 minutes and one every 5 hours, a row that
    // never converts: the next due second over a stretch is the first one at which a
    // second-by-second look finds a row due.
    const DayTable table = {
        row("1", kToday, QTime(8, 0, 0)),       row("1", kToday.addDays(1), QTime(0, 0, 30)),
        row("4", kToday, QTime(12, 0, 0), "7"), row("3", kToday, QTime(12, 0, 0), "5"),
        row("4", kToday, QTime(12, 0, 0), "x"), row("2", kToday, QTime(7, 59, 59)),
    };
    const std::pair<QDateTime, QDateTime> stretches[] = {
        {at(7, 55, 0), at(7, 58, 59)},
        {at(7, 59, 0), at(8, 0, 0)},
        {at(7, 59, 59), at(8, 0, 0)},
        {at(8, 0, 1), at(8, 2, 0)},
        {at(11, 59, 0), at(12, 0, 59)},
        {at(16, 59, 59), at(17, 1, 0)},
        {at(23, 59, 0), at(0, 1, 0, 0, kToday.addDays(1))},
        {at(8, 0, 0, 0, kToday.addDays(2)), at(8, 1, 0, 0, kToday.addDays(2))},
    };
    for (const auto& [from, to] : stretches) {
        std::optional<qint64> expected;
        for (qint64 s = DueRows::wallSecond(from); !expected && s <= DueRows::wallSecond(to); ++s)
            for (const DayRow& r : table)
                if (DueRows::dueAt(r, s))
                    expected = s;
        EXPECT_EQ(DueRows::nextDue(table, DueRows::wallSecond(from), DueRows::wallSecond(to)),
                  expected)
            << from.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(DueRows::nextDue({}, 0, 100), std::nullopt);
}

} // namespace
