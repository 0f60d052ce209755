// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The spoken-time rules: the clip chain for a time, the hour names and running-time text of the
// tip window, and the automatic announcement rule.
#include "monitor/services/SpeakTime.h"

#include "platform/Uptime.h"

#include <QFile>
#include <gtest/gtest.h>
#include <vector>

using namespace velmora;

namespace {

// "TIMENOW am 0 POINT - min" -> the chain as the code names the clips ("-" an empty position),
// padded with empty positions.
ClipChain chainOf(const char* shortNames) {
    ClipChain chain;
    const QStringList names = QString::fromLatin1(shortNames).split(u' ', Qt::SkipEmptyParts);
    for (int i = 0; i < names.size(); ++i)
        if (names[i] != u"-")
            chain[i] = names[i] + QStringLiteral("wav");
    return chain;
}

std::string describe(const ClipChain& chain) {
    QStringList out;
    for (const QString& name : chain)
        out << (name.isEmpty() ? QStringLiteral("-") : name);
    return out.join(u' ').toStdString();
}

struct ChainCase {
    int hour;
    int minute;
    const char* chain;
};

TEST(ClipChain, SaysEachTimeWithTheRightClips) {
    const ChainCase cases[] = {
        // Times of every kind. On the hour the minute word stays at position 5 behind the
        // empty position 4, where the chain ends.
        {0, 0, "TIMENOW am 0 POINT - min"},
        {2, 5, "TIMENOW am t2 POINT 0 5 min"},
        {9, 30, "TIMENOW am0 9 POINT 30 min"},
        {12, 15, "TIMENOW am 12 POINT 10 5 min"},
        {14, 0, "TIMENOW pm t2 POINT - min"},
        {19, 48, "TIMENOW pm 7 POINT 40 8 min"},
        {20, 10, "TIMENOW em 8 POINT 10 min"},
        {23, 59, "TIMENOW em 11 POINT 50 9 min"},
        // Noon keeps 12; two is said with its own clip at 2 and 14.
        {12, 0, "TIMENOW am 12 POINT - min"},
        {14, 20, "TIMENOW pm t2 POINT 20 min"},
        {2, 20, "TIMENOW am t2 POINT 20 min"},
        // The period word at each of its boundaries.
        {6, 59, "TIMENOW am 6 POINT 50 9 min"},
        {7, 0, "TIMENOW am0 7 POINT - min"},
        {9, 59, "TIMENOW am0 9 POINT 50 9 min"},
        {10, 1, "TIMENOW am 10 POINT 0 1 min"},
        {11, 11, "TIMENOW am 11 POINT 10 1 min"},
        {12, 59, "TIMENOW am 12 POINT 50 9 min"},
        {13, 0, "TIMENOW pm 1 POINT - min"},
        {19, 59, "TIMENOW pm 7 POINT 50 9 min"},
        {20, 0, "TIMENOW em 8 POINT - min"},
        {0, 1, "TIMENOW am 0 POINT 0 1 min"},
        {1, 9, "TIMENOW am 1 POINT 0 9 min"},
        // Minutes: the digit 0 before one to nine, round tens without a digit.
        {0, 10, "TIMENOW am 0 POINT 10 min"},
        {3, 19, "TIMENOW am 3 POINT 10 9 min"},
        {4, 21, "TIMENOW am 4 POINT 20 1 min"},
        {5, 30, "TIMENOW am 5 POINT 30 min"},
        {8, 40, "TIMENOW am0 8 POINT 40 min"},
        {15, 50, "TIMENOW pm 3 POINT 50 min"},
        {16, 35, "TIMENOW pm 4 POINT 30 5 min"},
        {21, 42, "TIMENOW em 9 POINT 40 2 min"},
        {22, 2, "TIMENOW em 10 POINT 0 2 min"},
    };
    for (const ChainCase& c : cases) {
        const ClipChain chain = buildClipChain(QTime(c.hour, c.minute, 37));
        EXPECT_EQ(describe(chain), describe(chainOf(c.chain)))
            << QTime(c.hour, c.minute).toString(u"HH:mm").toStdString();
    }
}

TEST(ClipChain, EveryMinuteOfTheDayEndsAtAnEmptyPosition) {
    for (int h = 0; h < 24; ++h)
        for (int m = 0; m < 60; ++m) {
            const ClipChain chain = buildClipChain(QTime(h, m));
            EXPECT_TRUE(chain[7].isEmpty());
            // What is played: the clips up to the first empty position.
            const auto firstEmpty = std::find(chain.begin(), chain.end(), QString());
            EXPECT_EQ(firstEmpty - chain.begin(), m == 0 ? 4 : (m % 10 == 0 ? 6 : 7))
                << h << ":" << m;
            // Behind it only the full hour's unreached minute word.
            const int filledBehind = int(std::count_if(
                firstEmpty, chain.end(), [](const QString& s) { return !s.isEmpty(); }));
            EXPECT_EQ(filledBehind, m == 0 ? 1 : 0) << h << ":" << m;
        }
}

TEST(TipTexts, HourNames) {
    const std::pair<int, const char*> cases[] = {
        {0, "凌晨0点"},  {5, "凌晨5点"},  {6, "上午6点"},  {11, "上午11点"}, {12, "中午12点"},
        {13, "下午1点"}, {17, "下午5点"}, {18, "晚上6点"}, {22, "晚上10点"}, {23, "晚上11点"},
    };
    for (const auto& [hour, name] : cases)
        EXPECT_EQ(hourName(hour), QString::fromUtf8(name)) << hour;
    EXPECT_TRUE(hourName(-1).isEmpty());
    EXPECT_TRUE(hourName(24).isEmpty());
}

TEST(TipTexts, RunningTime) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "您的电脑已经运行了0小时0分钟"},
        {59'999, "您的电脑已经运行了0小时0分钟"},
        {60'000, "您的电脑已经运行了0小时1分钟"},
        {3'599'999, "您的电脑已经运行了0小时59分钟"},
        {3'600'000, "您的电脑已经运行了1小时0分钟"},
        {(25 * 3600 + 61) * 1000LL, "您的电脑已经运行了25小时1分钟"},
        // Beyond the 49.7 days of a 32-bit tick count.
        {(60LL * 24 * 3600 + 42 * 60 + 5) * 1000, "您的电脑已经运行了1440小时42分钟"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(runningTimeText(ms), QString::fromUtf8(text)) << ms;
}

struct RuleCase {
    const char* time; // HH:mm:ss
    int cycle;
    int uCycle;
    const char* clock;
    const char* text; // nullptr: nothing announced
};

constexpr const char* AllHours = "111111111111111111111111";

TEST(AnnouncementRule, FollowsCycleClockAndSecond) {
    const RuleCase cases[] = {
        // Cycle 1: on the hour, in second 1 only.
        {"15:00:01", 1, 15, AllHours, "现在是下午3点整"},
        {"15:00:00", 1, 15, AllHours, nullptr},
        {"15:00:02", 1, 15, AllHours, nullptr},
        {"15:30:01", 1, 15, AllHours, nullptr},
        {"12:00:01", 1, 15, AllHours, "现在是中午12点整"},
        {"00:00:01", 1, 15, AllHours, "现在是凌晨0点整"},
        // Cycle 2: full and half hours, the minutes said as a number.
        {"15:00:01", 2, 15, AllHours, "现在是下午3点0分"},
        {"23:30:01", 2, 15, AllHours, "现在是晚上11点30分"},
        {"15:15:01", 2, 15, AllHours, nullptr},
        {"15:30:00", 2, 15, AllHours, nullptr},
        // Cycle 3: every uCycle minutes, counted again from each full hour.
        {"08:00:01", 3, 7, AllHours, "现在是上午8点0分"},
        {"08:07:01", 3, 7, AllHours, "现在是上午8点7分"},
        {"08:56:01", 3, 7, AllHours, "现在是上午8点56分"},
        {"08:57:01", 3, 7, AllHours, nullptr},
        {"09:03:01", 3, 7, AllHours, nullptr},
        {"08:45:01", 3, 15, AllHours, "现在是上午8点45分"},
        {"08:37:01", 3, 1, AllHours, "现在是上午8点37分"},
        {"08:37:02", 3, 1, AllHours, nullptr},
        // A uCycle below 1 never announces.
        {"08:00:01", 3, 0, AllHours, nullptr},
        {"08:00:01", 3, -5, AllHours, nullptr},
        // Other cycles announce nothing.
        {"08:00:01", 0, 15, AllHours, nullptr},
        {"08:00:01", 4, 15, AllHours, nullptr},
        // The hour flags: hour n at position n, hour 0 at position 24.
        {"00:00:01", 1, 15, "111111111111111111111110", nullptr},
        {"00:30:01", 2, 15, "111111111111111111111110", nullptr},
        {"01:00:01", 1, 15, "111111111111111111111110", "现在是凌晨1点整"},
        {"01:00:01", 1, 15, "011111111111111111111111", nullptr},
        {"00:00:01", 1, 15, "011111111111111111111111", "现在是凌晨0点整"},
        {"23:00:01", 1, 15, "111111111111111111111101", nullptr},
        {"22:00:01", 1, 15, "111111111111111111111101", "现在是晚上10点整"},
        {"17:00:01", 1, 15, "1111111111111111x1111111", nullptr},
        {"17:00:01", 1, 15, "1111111111111111 1111111", nullptr},
        // A missing position silences its hour.
        {"04:00:01", 1, 15, "1111", "现在是凌晨4点整"},
        {"05:00:01", 1, 15, "1111", nullptr},
        {"00:00:01", 1, 15, "11111111111111111111111", nullptr},
        {"12:00:01", 1, 15, "", nullptr},
    };
    for (const RuleCase& c : cases) {
        SpeakTimeSettings settings;
        settings.cycle = c.cycle;
        settings.uCycle = c.uCycle;
        settings.clock = QString::fromLatin1(c.clock);
        const QDateTime now(QDate(2026, 12, 15), QTime::fromString(QString::fromLatin1(c.time)));
        ASSERT_TRUE(now.isValid()) << c.time;
        const Announcement a = announcementAt(now, settings, 3'723'000);
        const std::string where = std::string(c.time) + " cycle " + std::to_string(c.cycle) +
                                  " uCycle " + std::to_string(c.uCycle) + " clock " + c.clock;
        EXPECT_EQ(a.due, c.text != nullptr) << where;
        EXPECT_EQ(a.text, c.text ? QString::fromUtf8(c.text) : QString()) << where;
        EXPECT_EQ(a.runningTime, QStringLiteral("您的电脑已经运行了1小时2分钟")) << where;
    }
}

TEST(AnnouncementRule, OncePerMinuteAtMostOverADayOfSeconds) {
    SpeakTimeSettings settings;
    settings.cycle = 3;
    settings.uCycle = 7;
    int count = 0;
    for (int s = 0; s < 24 * 3600; ++s) {
        const QDateTime now(QDate(2026, 12, 15), QTime(0, 0).addSecs(s));
        if (announcementAt(now, settings, 0).due) {
            EXPECT_EQ(now.time().second(), 1);
            EXPECT_EQ(now.time().minute() % 7, 0);
            ++count;
        }
    }
    EXPECT_EQ(count, 24 * 9); // minutes 0, 7, ..., 56 of each hour
}

TEST(AnnouncementRule, EachDueMinuteIsAnnouncedOnceWhateverTheTicks) {
    SpeakTimeSettings settings;
    settings.cycle = 1; // full hours
    const auto at = [](int h, int m, int s, int ms) {
        return QDateTime(QDate(2026, 12, 15), QTime(h, m, s, ms));
    };
    struct Case {
        const char* name;
        std::vector<QDateTime> ticks;
        int announced;
    };
    const Case cases[] = {
        {"ATickThatSkipsSecondOne", {at(8, 59, 59, 990), at(9, 0, 0, 995), at(9, 0, 2, 3)}, 1},
        {"TwoTicksInSecondOne", {at(9, 0, 0, 5), at(9, 0, 1, 2), at(9, 0, 1, 998)}, 1},
        {"ALateTickStillInTheMinute", {at(9, 0, 0, 5), at(9, 0, 40, 0)}, 1},
        {"TheNextMinuteIsNotDue", {at(9, 0, 1, 5), at(9, 1, 1, 5)}, 1},
        {"ClockSetBackAnnouncesAgain", {at(9, 0, 1, 5), at(8, 59, 59, 5), at(9, 0, 1, 5)}, 2},
    };
    for (const Case& c : cases) {
        AnnouncementTicker ticker;
        int announced = 0;
        for (const QDateTime& tick : c.ticks)
            if (ticker.tick(tick, settings, 0).due)
                ++announced;
        EXPECT_EQ(announced, c.announced) << c.name;
    }
}

TEST(Uptime, MatchesTheKernelsRunningTime) {
    QFile uptime(QStringLiteral("/proc/uptime"));
    ASSERT_TRUE(uptime.open(QIODevice::ReadOnly));
    const double kernelSeconds = uptime.readAll().split(' ').value(0).toDouble();
    const qint64 ms = millisecondsSinceBoot();
    EXPECT_GT(ms, 0);
    EXPECT_NEAR(double(ms) / 1000.0, kernelSeconds, 2.0);
    EXPECT_GE(millisecondsSinceBoot(), ms);
}

} // namespace
