// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The next occurrence of a task, as the manager shows it, for every cycle and its edge cases.

#include "core/NextOccurrence.h"

#include "core/DateTimeSerial.h"
#include "core/TaskFields.h"
#include "core/TaskFile.h"
#include "core/TaskRecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <cctype>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Table-driven checks of nextOccurrence. Small builders assemble one task element as XML text, and
// each row of the table pairs such an element with a starting moment and the occurrence expected
// from it. For each row the parameterised test writes a one-task file, loads it with TaskFile,
// turns the element into a TaskRecord with readTask and compares the answer as text, so the file
// reading is exercised along with the date arithmetic. A separate loop at the end covers the
// conversion between a second of the day and its serial text.
QDateTime at(const char* text) {
    // The result is in local time. Text that does not match the pattern gives an invalid QDateTime
    // rather than an error, so a mistyped moment in the table shows up only through the
    // comparison.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// One row of the table. The name also becomes part of the test's name once its punctuation is
// replaced, so two rows may not differ in punctuation alone.
struct Case {
    const char* name;
    QString task; // the task element
    const char* from;
    const char* expected; // nullptr: none
};

// 2026-12-15 is a Tuesday, serial 46371; 0.3333333333333333 is 08:00:00.
QString task(const QString& fields, const QString& element = QStringLiteral("Alarm")) {
    // Both values are substituted in one pass, so a percent sign inside the fields is not taken
    // for a placeholder. The fields go in unescaped and must already be well-formed XML.
    return QStringLiteral("<%1><GUID>G</GUID><Title>t</Title>%2</%1>").arg(element, fields);
}
// A task at 08:00 with State 1. It has no Date or StartStopDate of its own: rows that need one
// pass it in `more`, which is appended after the substitution.
QString repeating(const char* cycle, const char* set, const QString& more = {}) {
    return task(QStringLiteral("<Time>0.3333333333333333</Time><Cycle>%1</Cycle><CycleSet>%2"
                               "</CycleSet><State>1</State>")
                    .arg(QLatin1String(cycle), QLatin1String(set)) +
                more);
}
// The defaults give an 08:00 task with Cycle 1 and State 1, so a row spells out only what it
// varies: the State for done, missed and off, or the cycle and element for a countdown.
QString once(const char* date, const char* time = "0.3333333333333333", const char* state = "1",
             const char* cycle = "1", const QString& element = QStringLiteral("Alarm")) {
    return task(QStringLiteral("<Date>%1</Date><Time>%2</Time><Cycle>%3</Cycle><State>%4</State>")
                    .arg(QLatin1String(date), QLatin1String(time), QLatin1String(cycle),
                         QLatin1String(state)),
                element);
}
// The set is month-day-year and `ahead`, stored in Content, is the number of days of notice:
// 12-20-1990 with 3 is expected on 17 December, with 0 on the 20th.
QString birthday(const char* set, const char* ahead, bool isLunar) {
    return task(QStringLiteral("<Time>0.3333333333333333</Time><Cycle>9</Cycle><CycleSet>%1"
                               "</CycleSet><Content>%2</Content><Calendar>%3</Calendar>"
                               "<State>1</State>")
                    .arg(QLatin1String(set), QLatin1String(ahead),
                         isLunar ? QStringLiteral("2") : QStringLiteral("1")),
                QStringLiteral("Birthday"));
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<Case>& cases() {
    // Serials count days from 46371, so 46381 is 25 December and 46371.5 is noon on the 15th. Hour
    // and minute steps are anchored at 08:00 in both directions: every 5 hours gives 03:00, 08:00,
    // 13:00, 18:00 and 23:00, then 03:00 again the next day, while six steps of 45 minutes lead
    // from 08:00 to 12:30.
    static const std::vector<Case> all = {
        {"once later today", once("46371"), "2026-12-15 07:00:00", "2026-12-15 08:00:00"},
        {"once at this very second", once("46371"), "2026-12-15 08:00:00", "2026-12-15 08:00:00"},
        {"once a second ago", once("46371"), "2026-12-15 08:00:01", nullptr},
        {"once tomorrow", once("46372"), "2026-12-15 20:00:00", "2026-12-16 08:00:00"},
        {"once in ten days", once("46381"), "2026-12-15 20:00:00", "2026-12-25 08:00:00"},
        {"once yesterday", once("46370"), "2026-12-15 07:00:00", nullptr},
        {"once with a time in its Date", once("46371.5"), "2026-12-15 07:00:00", nullptr},
        {"once ignores a window that is over",
         task("<Date>46372</Date><Time>0.5</Time><Cycle>1</Cycle><State>1</State>"
              "<StartStopDate>40000,40001</StartStopDate>"),
         "2026-12-15 07:00:00", "2026-12-16 12:00:00"},
        {"done", once("46371", "0.3333333333333333", "3"), "2026-12-15 07:00:00", nullptr},
        {"missed", once("46371", "0.3333333333333333", "4"), "2026-12-15 07:00:00", nullptr},
        {"off", once("46371", "0.3333333333333333", "0"), "2026-12-15 07:00:00", nullptr},
        {"countdown end", once("46372", "0.5", "1", "8", QStringLiteral("CountDown")),
         "2026-12-15 07:00:00", "2026-12-16 12:00:00"},
        {"a Time that is no number", once("46371", "eight"), "2026-12-15 07:00:00", nullptr},
        {"daily, today's time passed", repeating("2", "1", "<Date>46300</Date>"),
         "2026-12-15 09:00:00", "2026-12-16 08:00:00"},
        {"daily, before today's time", repeating("2", "1", "<Date>46300</Date>"),
         "2026-12-15 07:00:00", "2026-12-15 08:00:00"},
        {"every 3 days", repeating("2", "3", "<Date>46370</Date>"), "2026-12-15 09:00:00",
         "2026-12-17 08:00:00"},
        {"every 3 days counted back from a later first day",
         repeating("2", "3", "<Date>46374</Date>"), "2026-12-15 07:00:00", "2026-12-15 08:00:00"},
        {"every 0 days", repeating("2", "0", "<Date>46300</Date>"), "2026-12-15 07:00:00", nullptr},
        {"every 2 hours", repeating("3", "2"), "2026-12-15 09:30:00", "2026-12-15 10:00:00"},
        {"every 2 hours past midnight", repeating("3", "2"), "2026-12-15 23:30:00",
         "2026-12-16 00:00:00"},
        {"every 5 hours wraps at midnight", repeating("3", "5"), "2026-12-15 23:30:00",
         "2026-12-16 03:00:00"},
        {"every 45 minutes", repeating("4", "45"), "2026-12-15 12:00:00", "2026-12-15 12:30:00"},
        {"every 2 hours until noon",
         repeating("3", "2", "<StartStopDate>46300,46371.5</StartStopDate>"), "2026-12-15 09:00:00",
         "2026-12-15 10:00:00"},
        {"every 2 hours, window over",
         repeating("3", "2", "<StartStopDate>46300,46371.5</StartStopDate>"), "2026-12-15 13:00:00",
         nullptr},
        {"every 2 hours, window from midnight the day after tomorrow",
         repeating("3", "2", "<StartStopDate>46373,46380</StartStopDate>"), "2026-12-15 09:00:00",
         "2026-12-17 00:00:00"},
        {"weekly on weekends", repeating("5", "67"), "2026-12-15 09:00:00", "2026-12-19 08:00:00"},
        {"weekly on Tuesdays, today's time passed", repeating("5", "2"), "2026-12-15 09:00:00",
         "2026-12-22 08:00:00"},
        {"weekly without a day", repeating("5", ""), "2026-12-15 07:00:00", nullptr},
        {"weekly on digits that are no weekday", repeating("5", "89"), "2026-12-15 07:00:00",
         nullptr},
        {"every day within a window",
         repeating("5", "1234567", "<StartStopDate>46373,46376</StartStopDate>"),
         "2026-12-15 09:00:00", "2026-12-17 08:00:00"},
        {"every day, window closed",
         repeating("5", "1234567", "<StartStopDate>46373,46376</StartStopDate>"),
         "2026-12-20 07:00:00", nullptr},
        {"monthly on the 31st", repeating("6", "31"), "2026-12-15 07:00:00", "2026-12-31 08:00:00"},
        {"monthly on the 31st skips short months", repeating("6", "31"), "2027-01-31 09:00:00",
         "2027-03-31 08:00:00"},
        {"monthly on the 5th", repeating("6", "05"), "2026-12-15 07:00:00", "2027-01-05 08:00:00"},
        {"yearly on 29 February", repeating("7", "02-29"), "2026-12-15 07:00:00",
         "2028-02-29 08:00:00"},
        {"yearly today, time to come", repeating("7", "12-15"), "2026-12-15 07:00:00",
         "2026-12-15 08:00:00"},
        {"yearly today, time passed", repeating("7", "12-15"), "2026-12-15 09:00:00",
         "2027-12-15 08:00:00"},
        {"unknown cycle", repeating("05", "1"), "2026-12-15 07:00:00", nullptr},
        {"solar birthday 3 days ahead", birthday("12-20-1990", "3", false), "2026-12-15 07:00:00",
         "2026-12-17 08:00:00"},
        {"solar birthday on the day", birthday("12-20-1990", "0", false), "2026-12-15 07:00:00",
         "2026-12-20 08:00:00"},
        {"solar birthday passed this year", birthday("12-20-1990", "3", false),
         "2026-12-21 07:00:00", "2027-12-17 08:00:00"},
        {"a birthday ignores a window that is over",
         task("<Time>0.3333333333333333</Time><Cycle>9</Cycle><CycleSet>12-20-1990</CycleSet>"
              "<Content>0</Content><State>1</State><StartStopDate>40000,40001</StartStopDate>",
              QStringLiteral("Birthday")),
         "2026-12-15 07:00:00", "2026-12-20 08:00:00"},
        {"lunar new year", birthday("01-01-1990", "0", true), "2026-12-15 07:00:00",
         "2027-02-06 08:00:00"},
        {"lunar new year a day ahead", birthday("01-01-1990", "1", true), "2026-12-15 07:00:00",
         "2027-02-05 08:00:00"},
        {"lunar day 30, in the first year whose twelfth month has it",
         birthday("12-30-1980", "0", true), "2026-12-15 07:00:00", "2030-02-02 08:00:00"},
        {"lunar month that is no number", birthday("xx-30-1980", "0", true), "2026-12-15 07:00:00",
         nullptr},
    };
    return all;
}

class NextOccurrenceTest : public ::testing::TestWithParam<Case> {};

TEST_P(NextOccurrenceTest, IsComputed) {
    const Case& c = GetParam();
    // Each case gets its own folder, removed with its contents when the test body ends, so no case
    // sees another's file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Date.xml"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(
        ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>" + c.task + "</Data>\n").toUtf8());
    // Closing flushes the buffered text to disk; without it the load below could find an empty or
    // partial file.
    out.close();
    TaskFile file(path);
    ASSERT_TRUE(file.load()) << file.lastError().toStdString();
    // The root holds just the one element of this row, hence child 0.
    const TaskRecord record = readTask(file.root().child(0), 0);
    const QDateTime from = at(c.from);
    const std::optional<QDateTime> next = nextOccurrence(record, from);
    // A missing occurrence becomes "-", as a null `expected` does below. An invalid date would
    // format as an empty string and so still differ from "-".
    const QString text = next ? next->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : "-";
    EXPECT_EQ(text.toStdString(), c.expected ? c.expected : "-");
}

INSTANTIATE_TEST_SUITE_P(Cases, NextOccurrenceTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores here:
                             // "every 2 hours, window over" becomes "every_2_hours__window_over".
                             // The cast matters because isalnum is undefined for negative char
                             // values.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The time of day that the command line writes survives the serial at every second of a day.
TEST(TimeSerialTest, EverySecondOfTheDayReadsBackAsItself) {
    for (int s = 0; s < 86400; ++s) {
        // The divisor is a double; integer division would give 0 for every second.
        const QString text = formatNumber(s / 86400.0);
        const std::optional<double> value = parseNumber(text);
        ASSERT_TRUE(value);
        // The division drops the milliseconds, so a serial read back even one millisecond early
        // fails: for 08:00:00, 28799999 ms would give 28799 instead of 28800. ASSERT stops at the
        // first such second instead of reporting thousands.
        ASSERT_EQ(timeOfDay(*value).msecsSinceStartOfDay() / 1000, s) << text.toStdString();
    }
}

} // namespace
