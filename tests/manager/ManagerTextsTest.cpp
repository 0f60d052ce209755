// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The manager's words for when a task comes, and where a new task starts, at chosen moments.

#include "manager/TaskTexts.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Feeds fixed moments to the text and start-time functions and compares the results with tables of
// expected ones. The current moment is passed in as an argument, parsed from a table row by the
// helper below, so no result depends on when the tests run.
QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Tuesday 2026-12-15.
TEST(OccurrenceTextTest, SaysTheDayAndTheTimeLeft) {
    // Time left rounds up to whole minutes: 15:30:01 to 16:00 is 29 min 59 s and reads 30 minutes.
    // From two days on the hours are dropped, so 49 hours reads 2 days. A weekday names the day up
    // to six days ahead; at seven it would be today's own, so the date stands instead.
    const struct {
        const char* now;
        const char* next;
        const char* text;
    } cases[] = {
        {"2026-12-15 15:30:00", "2026-12-16 07:30:00", "明天 07:30，还有 16 小时"},
        {"2026-12-15 15:30:00", "2026-12-15 18:00:00", "今天 18:00，还有 2 小时 30 分钟"},
        {"2026-12-15 15:30:00", "2026-12-15 15:30:30", "今天 15:30:30，还有 1 分钟"},
        {"2026-12-15 15:30:01", "2026-12-15 16:00:00", "今天 16:00，还有 30 分钟"},
        {"2026-12-15 23:59:00", "2026-12-16 00:01:00", "明天 00:01，还有 2 分钟"},
        {"2026-12-15 08:00:00", "2026-12-16 09:00:00", "明天 09:00，还有 1 天 1 小时"},
        {"2026-12-15 08:00:00", "2026-12-17 09:00:00", "后天 09:00，还有 2 天"},
        {"2026-12-15 08:00:00", "2026-12-18 08:00:00", "周五 08:00，还有 3 天"},
        {"2026-12-15 08:00:00", "2026-12-21 07:00:00", "周一 07:00，还有 5 天"},
        {"2026-12-15 08:00:00", "2026-12-22 08:00:00", "2026-12-22 08:00，还有 7 天"},
        {"2026-12-31 10:00:00", "2027-01-18 09:00:00", "2027-01-18 09:00，还有 17 天"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(occurrenceText(at(c.next), at(c.now)).toStdString(), c.text) << c.now;
}

TEST(NewTaskStartTest, TheNextFullHourUnlessItFallsInTheNight) {
    // A full hour moves on to the next one, 08:00 to 09:00. 22:00 is still a valid start, but
    // 23:00 is not, so from 22:00 the start jumps to 07:00 the next day. After midnight it is
    // 07:00 the same day.
    const struct {
        const char* now;
        const char* start;
    } cases[] = {
        {"2026-12-15 08:00:00", "2026-12-15 09:00:00"},
        {"2026-12-15 14:36:10", "2026-12-15 15:00:00"},
        {"2026-12-15 21:59:59", "2026-12-15 22:00:00"},
        {"2026-12-15 22:00:00", "2026-12-16 07:00:00"},
        {"2026-12-15 23:30:00", "2026-12-16 07:00:00"},
        {"2026-12-31 23:10:00", "2027-01-01 07:00:00"},
        {"2026-12-16 02:15:00", "2026-12-16 07:00:00"},
        {"2026-12-16 06:59:00", "2026-12-16 07:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(newTaskStart(at(c.now)), at(c.start)) << c.now;
}

TEST(TimeTextTest, SecondsOnlyWhenSet) {
    EXPECT_EQ(timeText(QTime(7, 30)), QStringLiteral("07:30"));
    EXPECT_EQ(timeText(QTime(7, 30, 5)), QStringLiteral("07:30:05"));
    EXPECT_EQ(momentText(at("2026-12-15 09:00:00")), QStringLiteral("2026-12-15 09:00"));
}

} // namespace
