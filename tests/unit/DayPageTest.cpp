// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The alarm window's own page: today's solar and lunar date and the tasks still to come today.
#include "monitor/actions/DayPage.h"

#include "core/DateTimeSerial.h"
#include "core/Occurrences.h"
#include "core/TaskFields.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Fixed so that every expected date and time below can be worked out by hand. It is the first day
// of the first lunar month, which lets the birthday row set to 01-01 fall due on a solar date of 6
// February.
const QDate Today(2027, 2, 6); // lunar new year's day, a Saturday

// Builds a table row from field texts, answering each field by name as a stored task would. The
// row and its schedule read the same lookup, so they cannot disagree; a field not listed reads as
// empty.
DayRow row(const char* type, const char* title, const QDate& date, QTime time,
           const char* cycle = "1", const char* cycleSet = "") {
    const auto field = [&](const QString& name) -> QString {
        if (name == u"Title")
            return QString::fromUtf8(title);
        if (name == u"Cycle")
            return QLatin1String(cycle);
        if (name == u"CycleSet")
            return QLatin1String(cycleSet);
        if (name == u"Date")
            return formatNumber(daySerial(date));
        // The time is written as a fraction of a day: 12:30 is 45000000 ms, which gives 0.5208.
        if (name == u"Time")
            return formatNumber(time.msecsSinceStartOfDay() / 86400000.0);
        if (name == u"Content" && QLatin1String(type) == u"Shut")
            return QStringLiteral("0");
        return {};
    };
    return makeDayRow(field, QLatin1String(type),
                      std::make_shared<const TaskSchedule>(TaskSchedule::read(field)), 0, date);
}

// Mixes rows that must be listed with rows that must not: one already past, one due at 08:00:00
// exactly, one for tomorrow, and an alarm of cycle 8, which stays out although a countdown of the
// same cycle is listed.
DayTable table() {
    const QDate tomorrow = Today.addDays(1);
    return {
        row("Alarm", "早已过去", Today, QTime(7, 59, 59)),
        row("Alarm", "正在响", Today, QTime(8, 0, 0)),
        row("Alarm", "<b>午饭</b>", Today, QTime(12, 30)),
        row("Alarm", "明天的", tomorrow, QTime(9, 0)),
        row("Alarm", "每两小时", Today, QTime(7, 15), "3", "2"),
        row("Alarm", "每四十五分钟", Today, QTime(23, 50), "4", "45"),
        row("Shut", "关机", Today, QTime(8, 5)),
        row("Alarm", "什么也不做", Today, QTime(10, 0), "8"),
        row("CountDown", "倒计时结束", Today, QTime(11, 0), "8"),
        row("Alarm", "妈妈", Today, QTime(20, 0), "9", "01-01-1960"),
        row("Open", "一个名字很长很长很长的程序", Today, QTime(21, 0)),
    };
}

struct Expected {
    QTime time;
    const char* kind;
    const char* title;
};

// Repetitions are counted both ways from the task's own time. Every 45 minutes from 23:50 reaches
// back 21 steps to 08:05 and 14 steps to 13:20; every two hours from 07:15 gives 09:15 and 13:15.
// At 08:00 the limit of five drops the 20:00 and 21:00 rows.
TEST(DayPageTest, ListsEachTasksNextOccurrenceLaterToday) {
    const struct {
        QTime now;
        std::vector<Expected> next;
    } cases[] = {
        // Soonest first, ties in table order, five at most; what is due this second is ringing.
        {QTime(8, 0, 0),
         {{QTime(8, 5), "闹钟", "每四十五分钟"},
          {QTime(8, 5), "关机", "关机"},
          {QTime(9, 15), "闹钟", "每两小时"},
          {QTime(11, 0), "倒计时", "倒计时结束"},
          {QTime(12, 30), "闹钟", "<b>午饭</b>"}}},
        {QTime(13, 0, 0),
         {{QTime(13, 15), "闹钟", "每两小时"},
          {QTime(13, 20), "闹钟", "每四十五分钟"},
          {QTime(20, 0), "生日", "妈妈"},
          {QTime(21, 0), "打开", "一个名字很长很长很长的程序"}}},
        // Repeating tasks come back only tomorrow.
        {QTime(23, 59, 30), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString());
        const ManualClock clock(QDateTime(Today, c.now));
        const DayPage page = DayPage::build(clock, table());
        std::vector<DayPage::Entry> expected;
        for (const Expected& e : c.next)
            expected.push_back({e.time, QString::fromUtf8(e.kind), QString::fromUtf8(e.title)});
        // Comparing whole lists checks the order and the count as well as each entry.
        EXPECT_EQ(page.next, expected);
    }
}

TEST(DayPageTest, ShowsTheSolarAndLunarDateAndEscapesTitles) {
    const ManualClock clock(QDateTime(Today, QTime(13, 0)));
    const DayPage page = DayPage::build(clock, table());
    EXPECT_EQ(page.solarDate, QStringLiteral("2027年2月6日 星期六"));
    EXPECT_EQ(page.lunarDate, QStringLiteral("农历正月初一"));

    const QString html = page.html(QStringLiteral("无法连接到服务器"));
    EXPECT_TRUE(html.contains(page.solarDate));
    EXPECT_TRUE(html.contains(page.lunarDate));
    EXPECT_TRUE(html.contains(QStringLiteral("20:00")));
    // Only the HTML shortens the title; the entry in the list keeps all 13 characters, as the test
    // above expects.
    EXPECT_TRUE(html.contains(QStringLiteral("一个名字很长很…"))); // cut to fit the page
    EXPECT_TRUE(html.contains(QStringLiteral("无法连接到服务器")));

    // An earlier clock is needed here, because the 12:30 row with markup in its title is no longer
    // listed at 13:00.
    const ManualClock morning(QDateTime(Today, QTime(8, 0)));
    const QString escaped = DayPage::build(morning, table()).html();
    EXPECT_TRUE(escaped.contains(QStringLiteral("&lt;b&gt;午饭")));
    EXPECT_FALSE(escaped.contains(QStringLiteral("<b>午饭")));

    // Nothing left today, and a leap month in the lunar date (2025 has a leap sixth month).
    const ManualClock late(QDateTime(QDate(2025, 7, 25), QTime(23, 0)));
    const DayPage empty = DayPage::build(late, {});
    EXPECT_TRUE(empty.next.empty());
    EXPECT_EQ(empty.lunarDate, QStringLiteral("农历闰六月初一"));
    // With no entries left, the page shows this sentence.
    EXPECT_TRUE(empty.html().contains(QStringLiteral("今天没有待办的任务了")));
}

} // namespace
