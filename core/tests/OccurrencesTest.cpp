// The occurrence engine beyond the next occurrence: occurrences before a moment, within a stretch,
// the validity window at each occurrence, the fields that do not convert, and what a task owes.

#include "core/Occurrences.h"

#include "core/TaskFields.h"

#include <QHash>
#include <gtest/gtest.h>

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

TEST(OccurrencesTest, CycleCodesAreExactText) {
    for (int code = 1; code <= 9; ++code)
        EXPECT_EQ(cycleCode(*cycleOf(QString::number(code))), QString::number(code));
    for (const char* bad : {"", "0", "10", "05", " 5", "5 ", "a"})
        EXPECT_FALSE(cycleOf(QString::fromLatin1(bad))) << bad;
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
