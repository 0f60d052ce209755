// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The occurrence engine beyond the next occurrence: occurrences before a moment, within a stretch,
// the validity window at each occurrence, the fields that do not convert, and what a task owes.

#include "core/Occurrences.h"

#include "core/Holidays.h"
#include "core/TaskFields.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

using Fields = QHash<QString, QString>;

TaskSchedule schedule(const Fields& fields) {
    return TaskSchedule::read([&](const QString& name) { return fields.value(name); });
}

QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
qint64 second(const char* text) {
    return wallSecond(at(text));
}
std::string text(std::optional<qint64> s) {
    return s ? fromWallSecond(*s).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()
             : "-";
}

// 2026-12-15 is a Tuesday, serial 46371; 0.3333333333333333 is 08:00:00.
const QString Eight = QStringLiteral("0.3333333333333333");

TEST(OccurrencesTest, PreviousMirrorsNext) {
    struct Case {
        const char* name;
        Fields fields;
        const char* to;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"once, passed",
         {{"Cycle", "1"}, {"Date", "46370"}, {"Time", Eight}},
         "2026-12-15 07:00:00",
         "2026-12-14 08:00:00"},
        {"once, to come",
         {{"Cycle", "1"}, {"Date", "46372"}, {"Time", Eight}},
         "2026-12-15 07:00:00",
         "-"},
        {"every 3 days",
         {{"Cycle", "2"}, {"CycleSet", "3"}, {"Date", "46360"}, {"Time", Eight}},
         "2026-12-15 07:00:00",
         "2026-12-13 08:00:00"},
        {"every 2 hours",
         {{"Cycle", "3"}, {"CycleSet", "2"}, {"Time", Eight}},
         "2026-12-15 09:59:59",
         "2026-12-15 08:00:00"},
        {"every 5 hours, before the day's first",
         {{"Cycle", "3"}, {"CycleSet", "5"}, {"Time", Eight}},
         "2026-12-15 02:00:00",
         "2026-12-14 23:00:00"},
        {"weekly on Mondays",
         {{"Cycle", "5"}, {"CycleSet", "1"}, {"Time", Eight}},
         "2026-12-15 07:00:00",
         "2026-12-14 08:00:00"},
        {"monthly on the 31st",
         {{"Cycle", "6"}, {"CycleSet", "31"}, {"Time", Eight}},
         "2026-12-15 07:00:00",
         "2026-10-31 08:00:00"},
        {"yearly on 29 February",
         {{"Cycle", "7"}, {"CycleSet", "02-29"}, {"Time", Eight}},
         "2026-12-15 07:00:00",
         "2024-02-29 08:00:00"},
        {"lunar new year a day ahead",
         {{"Cycle", "9"},
          {"CycleSet", "01-01-1990"},
          {"Calendar", "2"},
          {"Content", "1"},
          {"Time", Eight}},
         "2026-12-15 07:00:00",
         "2026-02-16 08:00:00"},
    };
    for (const Case& c : cases) {
        const TaskSchedule s = schedule(c.fields);
        const std::optional<qint64> previous = s.previous(second(c.to));
        EXPECT_EQ(text(previous), c.expected) << c.name;
        // The next occurrence after the previous one lies beyond `to`.
        if (previous) {
            EXPECT_GT(s.next(*previous + 1).value_or(LLONG_MAX), second(c.to)) << c.name;
        }
    }
}

TEST(OccurrencesTest, TheWindowHoldsAtEachOccurrence) {
    // Valid from 2026-12-16 12:00 to 2026-12-18 00:00: a daily 08:00 occurs on the 17th only.
    const TaskSchedule daily = schedule({{"Cycle", "2"},
                                         {"CycleSet", "1"},
                                         {"Date", "46300"},
                                         {"Time", Eight},
                                         {"StartStopDate", "46372.5,46374"}});
    EXPECT_EQ(text(daily.next(second("2026-12-15 00:00:00"))), "2026-12-17 08:00:00");
    EXPECT_EQ(text(daily.next(second("2026-12-17 08:00:01"))), "-");
    EXPECT_EQ(text(daily.previous(second("2027-01-01 00:00:00"))), "2026-12-17 08:00:00");
    EXPECT_FALSE(daily.occursOn(QDate(2026, 12, 16)));
    EXPECT_TRUE(daily.occursOn(QDate(2026, 12, 17)));
    // A stop at midnight: that day's 00:00 is inside, nothing after it.
    const TaskSchedule hourly = schedule(
        {{"Cycle", "3"}, {"CycleSet", "1"}, {"Time", Eight}, {"StartStopDate", "46300,46374"}});
    EXPECT_EQ(text(hourly.lastWithin(second("2026-12-17 00:00:00"), second("2026-12-19 00:00:00"))),
              "2026-12-18 00:00:00");
    EXPECT_EQ(
        text(hourly.firstWithin(second("2026-12-18 00:00:01"), second("2026-12-19 00:00:00"))),
        "-");
    // Every occurrence of a stretch, in order.
    const std::vector<QDateTime> all =
        hourly.between(at("2026-12-17 21:30:00"), at("2026-12-19 00:00:00"));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.front(), at("2026-12-17 22:00:00"));
    EXPECT_EQ(all.back(), at("2026-12-18 00:00:00"));
}

// Where the clock jumps from 02:00 to 03:00 (China, 15 April 1990), an occurrence at 02:30 is a
// moment all the same, and the one after the jump.
TEST(OccurrencesTest, AnOccurrenceInTheHourSkippedForSummerTimeIsTheMomentAfterIt) {
    ASSERT_EQ(qgetenv("TZ"), "Asia/Shanghai");
    const TaskSchedule daily = schedule(
        {{"Cycle", "2"}, {"CycleSet", "1"}, {"Date", "32000"}, {"Time", "0.1041666666667"}});
    const std::optional<QDateTime> next = daily.next(at("1990-04-15 00:00:00"));
    ASSERT_TRUE(next && next->isValid());
    EXPECT_EQ(next->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), "1990-04-15 03:00:00");
    EXPECT_EQ(*next, at("1990-04-15 03:00:00"));
    const std::vector<QDateTime> days =
        daily.between(at("1990-04-14 00:00:00"), at("1990-04-16 23:00:00"));
    ASSERT_EQ(days.size(), 3u);
    for (const QDateTime& day : days)
        EXPECT_TRUE(day.isValid());

    // Every 15 minutes through the gap: the skipped times all come at 03:00, none after a later
    // one.
    const TaskSchedule quarterly =
        schedule({{"Cycle", "4"}, {"CycleSet", "15"}, {"Date", "32000"}, {"Time", "0"}});
    const std::vector<QDateTime> times =
        quarterly.between(at("1990-04-15 01:30:00"), at("1990-04-15 03:30:00"));
    QStringList shown;
    for (const QDateTime& t : times)
        shown << t.toString(QStringLiteral("HH:mm"));
    EXPECT_EQ(shown.join(' '), "01:30 01:45 03:00 03:00 03:00 03:00 03:00 03:15 03:30");
}

TEST(OccurrencesTest, NamesTheFieldThatDoesNotConvert) {
    struct Case {
        Fields fields;
        const char* field;
    };
    const std::vector<Case> cases = {
        {{{"Cycle", "05"}, {"Time", Eight}}, "Cycle"},
        {{{"Cycle", "1"}, {"Date", "x"}, {"Time", Eight}}, "Date"},
        {{{"Cycle", "8"}, {"Date", ""}, {"Time", Eight}}, "Date"},
        {{{"Cycle", "1"}, {"Date", "46371"}, {"Time", ""}}, "Time"},
        {{{"Cycle", "2"}, {"CycleSet", "0"}, {"Date", "46371"}, {"Time", Eight}}, "CycleSet"},
        {{{"Cycle", "4"}, {"CycleSet", "x"}, {"Time", Eight}}, "CycleSet"},
        {{{"Cycle", "5"}, {"CycleSet", "1"}, {"Time", Eight}, {"StartStopDate", "46300"}},
         "StartStopDate"},
        {{{"Cycle", "9"}, {"CycleSet", "xx-01-1990"}, {"Calendar", "2"}, {"Time", Eight}},
         "CycleSet"},
        // Values no task can have: intervals beyond the dates a task names, dates outside the
        // years 1 to 9999, days of advance notice the manager does not take.
        {{{"Cycle", "2"}, {"CycleSet", "-2147483648"}, {"Date", "46371"}, {"Time", Eight}},
         "CycleSet"},
        {{{"Cycle", "2"}, {"CycleSet", "3652059"}, {"Date", "46371"}, {"Time", Eight}}, "CycleSet"},
        {{{"Cycle", "2"}, {"CycleSet", "3"}, {"Date", "1e9"}, {"Time", Eight}}, "Date"},
        {{{"Cycle", "1"}, {"Date", "2958466"}, {"Time", Eight}}, "Date"},
        {{{"Cycle", "8"}, {"Date", "-693594"}, {"Time", Eight}}, "Date"},
        {{{"Cycle", "9"}, {"CycleSet", "03-08-1990"}, {"Content", "-1"}, {"Time", Eight}},
         "Content"},
        {{{"Cycle", "9"}, {"CycleSet", "03-08-1990"}, {"Content", "2147483647"}, {"Time", Eight}},
         "Content"},
    };
    for (const Case& c : cases) {
        try {
            schedule(c.fields);
            ADD_FAILURE() << "read: " << c.field;
        } catch (const TaskFieldError& error) {
            EXPECT_EQ(error.field.toStdString(), c.field);
        }
    }
    // A one-time task and a birthday have no validity window: a bad one does not matter.
    EXPECT_NO_THROW(
        schedule({{"Cycle", "1"}, {"Date", "46371"}, {"Time", Eight}, {"StartStopDate", "bad"}}));
}

// At the ends of the dates a task may name, and for moments far outside them, the answers stay
// in order: the next occurrence is at or after the moment, the previous at or before it.
TEST(OccurrencesTest, AnswersStayWithinTheDatesATaskNames) {
    const TaskSchedule daily =
        schedule({{"Cycle", "2"}, {"CycleSet", "1"}, {"Date", "2958465"}, {"Time", Eight}});
    EXPECT_EQ(text(daily.next(second("9999-12-31 07:00:00"))), "9999-12-31 08:00:00");
    EXPECT_EQ(text(daily.next(second("9999-12-31 08:00:01"))), "-");
    const TaskSchedule widest =
        schedule({{"Cycle", "2"}, {"CycleSet", "3652058"}, {"Date", "-693593"}, {"Time", Eight}});
    EXPECT_EQ(text(widest.next(second("0001-01-01 09:00:00"))), "9999-12-31 08:00:00");
    const TaskSchedule hourly =
        schedule({{"Cycle", "3"}, {"CycleSet", "2147483647"}, {"Time", Eight}});
    const TaskSchedule rules[] = {daily, widest, hourly};
    for (const TaskSchedule& rule : rules) {
        for (const qint64 moment :
             {std::numeric_limits<qint64>::min(), qint64(-1) << 50, qint64(0),
              second("2026-12-15 12:00:00"), qint64(1) << 50, std::numeric_limits<qint64>::max()}) {
            if (const std::optional<qint64> next = rule.next(moment)) {
                EXPECT_GE(*next, moment);
                EXPECT_EQ(rule.previous(*next), next);
            }
            if (const std::optional<qint64> previous = rule.previous(moment)) {
                EXPECT_LE(*previous, moment);
            }
        }
    }
    EXPECT_FALSE(daily.occursOn(QDate()));
    EXPECT_TRUE(daily.between(QDateTime(), at("2026-12-15 12:00:00")).empty());
}

TEST(OccurrencesTest, CycleCodesAreExactText) {
    for (int code = 1; code <= 11; ++code)
        EXPECT_EQ(cycleCode(*cycleOf(QString::number(code))), QString::number(code));
    for (const char* bad : {"", "0", "12", "05", "010", " 5", "5 ", "a"})
        EXPECT_FALSE(cycleOf(QString::fromLatin1(bad))) << bad;
}

// Each cycle's description against what the engine does with a task of it: whether Date moves
// its occurrences, whether a window that has closed ends them, whether a day has several and
// whether a second one comes.
TEST(OccurrencesTest, EachCycleOccursAsItsDescriptionSays) {
    const std::vector<std::pair<Cycle, Fields>> samples = {
        {Cycle::Once, {}},
        {Cycle::EveryDays, {{"CycleSet", "3"}}},
        {Cycle::EveryHours, {{"CycleSet", "5"}}},
        {Cycle::EveryMinutes, {{"CycleSet", "45"}}},
        {Cycle::Weekly, {{"CycleSet", "135"}}},
        {Cycle::Monthly, {{"CycleSet", "20"}}},
        {Cycle::Yearly, {{"CycleSet", "03-08"}}},
        {Cycle::CountDownEnd, {}},
        {Cycle::Birthday, {{"CycleSet", "03-08-1990"}, {"Calendar", "2"}, {"Content", "3"}}},
        {Cycle::OfficialWorkdays, {}},
        {Cycle::OfficialDaysOff, {}},
    };
    ASSERT_EQ(samples.size(), Cycles.size());
    const qint64 from = second("2026-12-15 07:00:00");
    for (const auto& [cycle, sample] : samples) {
        const CycleDescription& described = describe(cycle);
        SCOPED_TRACE(cycleCode(cycle).toStdString());
        EXPECT_EQ(cycleOf(cycleCode(cycle)), cycle);
        Fields fields = sample;
        fields.insert(QStringLiteral("Cycle"), cycleCode(cycle));
        fields.insert(QStringLiteral("Time"), Eight);
        fields.insert(QStringLiteral("Date"), QStringLiteral("46372"));
        const TaskSchedule rule = schedule(fields);
        EXPECT_EQ(rule.cycle(), cycle);
        const std::optional<qint64> first = rule.next(from);
        ASSERT_TRUE(first);
        const std::optional<qint64> then = rule.next(*first + 1);
        EXPECT_EQ(then.has_value(), described.repeats);
        EXPECT_EQ(then && *then / SecondsPerDay == *first / SecondsPerDay, described.firesAllDay);

        Fields later = fields;
        later.insert(QStringLiteral("Date"), QStringLiteral("46382"));
        EXPECT_EQ(schedule(later).next(from) != first, described.usesDate);

        Fields closed = fields;
        closed.insert(QStringLiteral("StartStopDate"), QStringLiteral("46000,46100"));
        EXPECT_EQ(!schedule(closed).next(from), described.hasValidityWindow);

        Fields wrongSet = fields;
        wrongSet.insert(QStringLiteral("CycleSet"), QStringLiteral("x"));
        bool refused = false;
        try {
            schedule(wrongSet);
        } catch (const TaskFieldError& error) {
            refused = error.field == u"CycleSet";
        }
        // A weekly set without weekday digits reads, and never occurs.
        EXPECT_EQ(refused, described.parameter != CycleParameter::None &&
                               described.parameter != CycleParameter::Weekdays);
    }
}

TEST(OccurrencesTest, OwedSinceTheLastChangeElseTheGuidsMoment) {
    const auto owed = [](const Fields& fields) {
        return text(owedSince([&](const QString& name) { return fields.value(name); }));
    };
    // 46371.6083333333 is 2026-12-15 14:36:00.
    EXPECT_EQ(owed({{"ChangeTime", "46371.6083333333"}, {"GUID", "2020010100000000"}}),
              "2026-12-15 14:36:00");
    EXPECT_EQ(owed({{"GUID", "2026121514360012"}}), "2026-12-15 14:36:00");
    EXPECT_EQ(owed({{"GUID", "20261215143600123"}}), "2026-12-15 14:36:00");
    for (const char* guid : {"", "G", "2026121514360", "202612151436001234", "2026139914360012",
                             "{6F9619FF-8B86-D011}"})
        EXPECT_EQ(owed({{"GUID", QString::fromLatin1(guid)}}), "-") << guid;
}

} // namespace

namespace {

// China's official working days across holiday seasons; 2027's schedule is not in the table.
TEST(OfficialWorkdaysTest, FollowTheHolidaysAndTheSwappedWorkdays) {
    struct Case {
        const char* cycle;
        const char* from;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"10", "2026-09-19 09:00:00", "2026-09-20 08:00:00"}, // a swapped working Sunday
        {"10", "2026-09-30 09:00:00", "2026-10-08 08:00:00"}, // over National Day
        {"10", "2026-02-13 09:00:00", "2026-02-14 08:00:00"}, // Saturday before Spring Festival
        {"10", "2026-02-14 09:00:00", "2026-02-24 08:00:00"}, // over Spring Festival
        {"10", "2026-12-31 07:00:00", "2026-12-31 08:00:00"}, // the year's last working day
        {"10", "2026-12-31 09:00:00", "2027-01-01 08:00:00"}, // no schedule: Monday to Friday
        {"10", "2027-01-01 09:00:00", "2027-01-04 08:00:00"},
        {"11", "2026-09-19 09:00:00", "2026-09-25 08:00:00"}, // Mid-Autumn on a Friday
        {"11", "2026-09-30 09:00:00", "2026-10-01 08:00:00"},
        {"11", "2026-10-07 09:00:00", "2026-10-11 08:00:00"}, // Saturday 10 October is worked
    };
    for (const Case& c : cases) {
        const TaskSchedule s = schedule({{"Cycle", c.cycle}, {"Time", Eight}});
        EXPECT_EQ(text(s.next(second(c.from))), c.expected) << c.cycle << " from " << c.from;
    }
    const TaskSchedule workdays = schedule({{"Cycle", "10"}, {"Time", Eight}});
    EXPECT_EQ(text(workdays.previous(second("2026-10-08 07:00:00"))), "2026-09-30 08:00:00");
    EXPECT_FALSE(workdays.occursOn(QDate(2026, 10, 1)));
    EXPECT_TRUE(workdays.occursOn(QDate(2026, 10, 10)));
    EXPECT_EQ(cycleCode(Cycle::OfficialWorkdays), u"10");
    EXPECT_EQ(cycleOf(QStringLiteral("11")), Cycle::OfficialDaysOff);
}

TEST(OfficialWorkdaysTest, ANewerScheduleComesAsText) {
    HolidayCalendar calendar = HolidayCalendar::builtIn();
    EXPECT_FALSE(calendar.knowsYear(2027));
    EXPECT_EQ(calendar.merge("# 2027\nyear 2027\n2027-01-01 off\n2027-02-07 work\n", "H.txt"),
              std::nullopt);
    EXPECT_TRUE(calendar.knowsYear(2027));
    EXPECT_FALSE(calendar.isWorkday(QDate(2027, 1, 1)));
    EXPECT_TRUE(calendar.isWorkday(QDate(2027, 2, 7)));   // a Sunday
    EXPECT_FALSE(calendar.isWorkday(QDate(2026, 10, 1))); // other years stay
    // A year the text names replaces that year whole.
    EXPECT_EQ(calendar.merge("year 2026\n", "H.txt"), std::nullopt);
    EXPECT_TRUE(calendar.isWorkday(QDate(2026, 10, 1)));

    // Each refusal names the file and the line (and, for a contradiction, the earlier line).
    const struct {
        const char* text;
        const char* says;
    } bad[] = {
        {"year 2027\n2027-01-01 free\n", "H.txt 第2行"},
        {"2027-01-01 off\n", "H.txt"},
        {"year x\n", "H.txt 第1行"},
        {"year 2027\n2027-02-30 off\n", "H.txt 第2行"},
        {"year 2027 2028\n", "H.txt 第1行"},
        {"year 2027\n2027-01-05junk off\n", "H.txt 第2行：日期“2027-01-05junk”无效"},
        {"year 2027\n2027-1-05 off\n", "H.txt 第2行"},
        {"year 2027\n+2027-01-05 off\n", "H.txt 第2行"},
        {"year 2027\n2027-01-05T00:00 off\n", "H.txt 第2行"},
        {"year 2027\n2027-01-05 off\n# again\n2027-01-05 work\n",
         "H.txt 第4行：2027-01-05 与第2行矛盾"},
        {"year 2027\n2027-02-06 work\n2027-02-06 off\n", "H.txt 第3行：2027-02-06 与第2行矛盾"},
    };
    for (const auto& one : bad) {
        HolidayCalendar before = HolidayCalendar::builtIn();
        const std::optional<QString> problem = before.merge(one.text, "H.txt");
        ASSERT_TRUE(problem) << one.text;
        EXPECT_TRUE(problem->startsWith(QString::fromUtf8(one.says))) << problem->toStdString();
        EXPECT_FALSE(before.knowsYear(2027)) << one.text; // nothing merged
    }
    // The same word twice for a day is no contradiction.
    EXPECT_EQ(calendar.merge("year 2027\n2027-01-05 off\n2027-01-05 off\n", "H.txt"), std::nullopt);
    EXPECT_FALSE(calendar.isWorkday(QDate(2027, 1, 5)));
}

// The generator writes the table in the text form an update brings too: read as such, it says
// the same of every day of every year.
TEST(OfficialWorkdaysTest, TheTextFormOfTheTableReadsAsTheTable) {
    QFile file(QStringLiteral(VELMORA_HOLIDAYS_TEXT));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    HolidayCalendar fromText;
    ASSERT_EQ(fromText.merge(file.readAll(), file.fileName()), std::nullopt);
    const HolidayCalendar builtIn = HolidayCalendar::builtIn();
    EXPECT_EQ(fromText.lastKnownYear(), builtIn.lastKnownYear());
    for (QDate day(2004, 1, 1); day.year() <= builtIn.lastKnownYear(); day = day.addDays(1)) {
        ASSERT_TRUE(fromText.knowsYear(day.year()));
        ASSERT_EQ(fromText.isWorkday(day), builtIn.isWorkday(day)) << day.toString().toStdString();
    }
}

TEST(OfficialWorkdaysTest, TheEngineFollowsTheCalendarLoadedFromTheFolder) {
    QTemporaryDir dir;
    QFile file(dir.filePath(holidayFileName()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("year 2027\n2027-01-01 off\n");
    file.close();
    EXPECT_EQ(loadOfficialCalendar(dir.path()), std::nullopt);
    EXPECT_EQ(unpublishedYearNote(2027), std::nullopt);
    const TaskSchedule s = schedule({{"Cycle", "10"}, {"Time", Eight}});
    EXPECT_EQ(text(s.next(second("2026-12-31 09:00:00"))), "2027-01-04 08:00:00");

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("year 2027\n2027-01-01 holiday\n");
    file.close();
    const std::optional<QString> problem = loadOfficialCalendar(dir.path());
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->contains(holidayFileName())) << problem->toStdString();
    EXPECT_EQ(unpublishedYearNote(2027), u"2027年的法定节假日安排尚未公布"); // the built-in one
    setOfficialCalendar(std::make_shared<const HolidayCalendar>(HolidayCalendar::builtIn()));
}

// What lies in place of the schedule is never waited on nor read without end: a FIFO, a link to
// a device, a file far too large are named, and the built-in table is used.
TEST(OfficialWorkdaysTest, WhatIsNoScheduleFileIsNamedAndNeverWaitedOn) {
    QTemporaryDir dir;
    const QString path = dir.filePath(holidayFileName());
    const QByteArray native = QFile::encodeName(path);
    const struct {
        const char* name;
        std::function<void()> make;
        const char* says;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(native.constData(), 0600), 0); }, "命名管道"},
        {"link to a fifo",
         [&] {
             ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
             ASSERT_EQ(::symlink("pipe", native.constData()), 0);
         },
         "命名管道"},
        {"link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", native.constData()), 0); },
         "设备"},
        {"too large",
         [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(qint64(2) << 20)); // sparse
         },
         "文件太大"},
        {"folder", [&] { ASSERT_TRUE(QDir().mkdir(path)); }, "文件夹"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        QFile::remove(path);
        QFile::remove(dir.filePath("pipe"));
        QDir().rmdir(path);
        one.make();
        const std::optional<QString> problem = loadOfficialCalendar(dir.path());
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->contains(path)) << problem->toStdString();
        EXPECT_TRUE(problem->contains(QString::fromUtf8(one.says))) << problem->toStdString();
        EXPECT_EQ(unpublishedYearNote(2027), u"2027年的法定节假日安排尚未公布"); // built-in
    }
    // A link to a schedule is read where it lies.
    QFile::remove(path);
    QDir().rmdir(path);
    QFile target(dir.filePath("real.txt"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("year 2027\n");
    target.close();
    ASSERT_EQ(::symlink("real.txt", native.constData()), 0);
    EXPECT_EQ(loadOfficialCalendar(dir.path()), std::nullopt);
    EXPECT_EQ(unpublishedYearNote(2027), std::nullopt);
    setOfficialCalendar(std::make_shared<const HolidayCalendar>(HolidayCalendar::builtIn()));
}

} // namespace
