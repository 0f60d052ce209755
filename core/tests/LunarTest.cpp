// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Lunar.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::lunar {
// GoogleTest finds this through argument-dependent lookup, so it has to sit in the namespace of
// LunarDate and not in the unnamed one. Failed comparisons then show a readable date.
void PrintTo(const LunarDate& d, std::ostream* os) {
    *os << d.year << "-" << d.month << "-" << d.day << (d.leap ? " (leap)" : "");
}
} // namespace velmora::lunar

using namespace velmora::lunar;

namespace {

// One month of the published calendar, as listed in the fixture.
struct Month {
    // A leap month carries the number of the ordinary month before it, so year and number alone do
    // not identify an entry; `leap` is needed too.
    int year = 0;
    int number = 0;
    bool leap = false;
    QDate first;
    int days = 0;
};

// Every month of the lunar years 1900 to 2100, read once.
const std::vector<Month>& publishedMonths() {
    // The static keeps the list for the whole run, so references to it stay valid. A file that
    // cannot be opened gives an empty list, which the fixture's SetUp reports.
    static const std::vector<Month> months = [] {
        std::vector<Month> list;
        std::ifstream in(VELMORA_LUNAR_MONTHS);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line.front() == '#') {
                continue;
            }
            std::istringstream fields(line);
            Month m;
            int leap = 0;
            std::string first;
            // Fields are separated by white space, in this order. The leap fourth month of 2020
            // would read "2020 4 1 2020-05-23 29": year, number, leap flag, first solar day,
            // length.
            fields >> m.year >> m.number >> leap >> first >> m.days;
            m.leap = leap != 0;
            m.first = QDate::fromString(QString::fromStdString(first), Qt::ISODate);
            list.push_back(m);
        }
        return list;
    }();
    return months;
}

std::string text(const QDate& d) {
    return d.toString(Qt::ISODate).toStdString();
}

class LunarCalendarTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a missing or cut-off list. The size
    // is checked before `front()` and `back()`, which need a non-empty vector. 201 years of twelve
    // months make 2412 entries even without leap months, hence the bound of 2400.
    void SetUp() override {
        const auto& months = publishedMonths();
        ASSERT_GT(months.size(), 2400u) << "fixture " << VELMORA_LUNAR_MONTHS << " not read";
        ASSERT_EQ(months.front().year, 1900);
        ASSERT_EQ(months.back().year, 2100);
    }
};

// The fixture itself: months follow each other without gap, 29 or 30 days each.
TEST_F(LunarCalendarTest, FixtureIsOneUnbrokenRunOfMonths) {
    const auto& months = publishedMonths();
    // Each month is compared with the one before it, so the loop starts at the second. The other
    // tests build on this: only an unbroken list makes their walk over the months a walk over
    // every day.
    for (size_t i = 1; i < months.size(); ++i) {
        const Month& before = months[i - 1];
        ASSERT_EQ(months[i].first, before.first.addDays(before.days)) << text(months[i].first);
        ASSERT_TRUE(months[i].days == 29 || months[i].days == 30);
    }
    EXPECT_EQ(firstSolarDate(), months.front().first);
    // The last day is the first plus the length less one, as the first day itself counts.
    EXPECT_EQ(lastSolarDate(), months.back().first.addDays(months.back().days - 1));
    EXPECT_LE(firstSolarDate(), QDate(1901, 1, 1));
    EXPECT_GE(lastSolarDate(), QDate(2100, 12, 31));
}

// Every solar day from lunar new year 1900 to the end of lunar year 2100 (so every day of the
// solar years 1901 to 2100) gets the lunar year and date of the published calendar.
TEST_F(LunarCalendarTest, EverySolarDayHasThePublishedLunarDate) {
    qint64 checked = 0;
    for (const Month& m : publishedMonths()) {
        for (int day = 1; day <= m.days; ++day) {
            // Lunar day 1 is the month's first solar day, so the offset is one less than the day
            // number.
            const QDate solar = m.first.addDays(day - 1);
            ASSERT_EQ(lunarYear(solar), m.year) << text(solar);
            const auto lunar = fromSolar(solar);
            ASSERT_TRUE(lunar) << text(solar);
            ASSERT_EQ(*lunar, (LunarDate{m.year, m.number, day, m.leap})) << text(solar);
            ++checked;
        }
    }
    // Counting both end days, hence the plus one. Equality shows that the months cover the table's
    // whole range, with no day skipped or met twice.
    EXPECT_EQ(checked, firstSolarDate().daysTo(lastSolarDate()) + 1);
}

// Every lunar year, month and day 1 to 30 maps to the published solar day, or to none when the
// month is shorter; the leap month only when asked for it.
TEST_F(LunarCalendarTest, EveryLunarDayHasThePublishedSolarDate) {
    // Indexed by the year itself, so 2101 entries are needed to reach 2100. Zero stands for a year
    // without a leap month, the same answer `leapMonth` gives.
    std::vector<int> leapOfYear(2101, 0);
    for (const Month& m : publishedMonths()) {
        if (m.leap) {
            leapOfYear[m.year] = m.number;
        }
        EXPECT_EQ(monthDays(m.year, m.number, m.leap), m.days) << m.year << " " << m.number;
        // Always runs to 30, so that a month of 29 days is also asked for the day it lacks.
        for (int day = 1; day <= 30; ++day) {
            const auto solar = solarDate(m.year, m.number, day, m.leap);
            if (day <= m.days) {
                ASSERT_TRUE(solar) << m.year << "-" << m.number << "-" << day << " " << m.leap;
                ASSERT_EQ(*solar, m.first.addDays(day - 1));
            } else {
                ASSERT_FALSE(solar) << m.year << "-" << m.number << "-" << day << " " << m.leap;
            }
        }
    }
    for (int year = 1900; year <= 2100; ++year) {
        EXPECT_EQ(leapMonth(year), leapOfYear[year]) << year;
        for (int month = 1; month <= 12; ++month) {
            // The real leap month was checked above. Any other number asked for as a leap month
            // must give no date and a length of 0, not fall back to the ordinary month.
            if (month != leapOfYear[year]) {
                EXPECT_FALSE(solarDate(year, month, 1, true)) << year << " " << month;
                EXPECT_EQ(monthDays(year, month, true), 0);
            }
        }
    }
}

// `what` is shown with a failure, to tell which row of the table it came from.
struct KnownDay {
    QDate solar;
    LunarDate lunar;
    const char* what;
};

// Dates of the published calendar typed by hand.
const KnownDay kKnownDays[] = {
    {QDate(2020, 1, 25), {2020, 1, 1, false}, "lunar new year 2020"},
    {QDate(2020, 1, 24), {2019, 12, 30, false}, "new year's eve 2020"},
    {QDate(2023, 1, 22), {2023, 1, 1, false}, "lunar new year 2023"},
    {QDate(2024, 2, 10), {2024, 1, 1, false}, "lunar new year 2024"},
    {QDate(2027, 2, 6), {2027, 1, 1, false}, "lunar new year 2027, new moon near midnight"},
    {QDate(2027, 2, 5), {2026, 12, 29, false}, "new year's eve 2027, a 29th"},
    {QDate(2020, 4, 23), {2020, 4, 1, false}, "2020: fourth month"},
    {QDate(2020, 5, 23), {2020, 4, 1, true}, "2020: leap fourth month"},
    {QDate(2020, 6, 21), {2020, 5, 1, false}, "2020: fifth month after the leap month"},
    {QDate(2023, 3, 22), {2023, 2, 1, true}, "2023: leap second month"},
    {QDate(2023, 4, 20), {2023, 3, 1, false}, "2023: third month"},
    {QDate(2025, 7, 25), {2025, 6, 1, true}, "2025: leap sixth month"},
    {QDate(2025, 8, 23), {2025, 7, 1, false}, "2025: seventh month"},
    {QDate(2025, 1, 28), {2024, 12, 29, false}, "2024's twelfth month ends on its 29th"},
    {QDate(2024, 9, 17), {2024, 8, 15, false}, "mid-autumn 2024"},
    {QDate(2025, 5, 31), {2025, 5, 5, false}, "dragon boat festival 2025"},
    {QDate(2033, 11, 22), {2033, 11, 1, false}, "2033: eleventh month"},
    {QDate(2033, 12, 22), {2033, 11, 1, true}, "2033: leap eleventh month"},
    {QDate(2034, 1, 20), {2033, 12, 1, false}, "2033: twelfth month after the leap"},
    {QDate(2034, 2, 19), {2034, 1, 1, false}, "lunar new year 2034"},
    {QDate(2057, 9, 29), {2057, 9, 1, false}, "2057: ninth month, new moon near midnight"},
    {QDate(2089, 9, 4), {2089, 8, 1, false}, "2089: eighth month, new moon near midnight"},
    {QDate(1901, 1, 1), {1900, 11, 11, false}, "first day of 1901"},
    {QDate(2100, 12, 31), {2100, 12, 1, false}, "last day of 2100"},
};

TEST(LunarKnownDays, MatchTheCalendarBothWays) {
    for (const KnownDay& k : kKnownDays) {
        SCOPED_TRACE(k.what);
        // The lunar year often differs from the solar one: 20 January 2034 still belongs to lunar
        // 2033.
        EXPECT_EQ(lunarYear(k.solar), k.lunar.year);
        const auto lunar = fromSolar(k.solar);
        ASSERT_TRUE(lunar);
        EXPECT_EQ(*lunar, k.lunar);
        EXPECT_EQ(solarDate(k.lunar.year, k.lunar.month, k.lunar.day, k.lunar.leap), k.solar);
    }
    EXPECT_EQ(leapMonth(2020), 4);
    EXPECT_EQ(leapMonth(2023), 2);
    EXPECT_EQ(leapMonth(2025), 6);
    EXPECT_EQ(leapMonth(2033), 11);
    EXPECT_EQ(leapMonth(2024), 0);
}

// The ordinary month is the one a birthday is kept on, also in a year with a leap month of the
// same number.
TEST(LunarKnownDays, OrdinaryMonthIsNeverTheLeapMonth) {
    // The eleventh month of 2033 starts on 22 November, so its 15th is 14 days later, 6 December.
    // The leap month of the same number starts on 22 December, which puts its 15th on 5 January
    // 2034. Leaving out the last argument means the ordinary month.
    EXPECT_EQ(solarDate(2033, 11, 15), QDate(2033, 12, 6));
    EXPECT_EQ(solarDate(2033, 11, 15, true), QDate(2034, 1, 5));
    EXPECT_EQ(solarDate(2033, 12, 1), QDate(2034, 1, 20));
    EXPECT_EQ(solarDate(2023, 2, 1), QDate(2023, 2, 20));
    // The third month comes after leap month 2, so it starts two months after the second and not
    // one.
    EXPECT_EQ(solarDate(2023, 3, 1), QDate(2023, 4, 20));
}

TEST(LunarKnownDays, DaysThatDoNotExist) {
    // Covers each way a date can be missing: day, month or year out of range, the years just
    // outside the table, a leap month the year lacks, and a 30th in a short month. Leap month 4 of
    // 2020 runs from 23 May to 20 June, 29 days.
    const struct {
        int year, month, day;
        bool leap;
    } kMissing[] = {
        {2024, 12, 30, false}, // 29 days that year
        {2027, 2, 31, false},  {2027, 2, 0, false},  {2027, 0, 1, false},
        {2027, 13, 1, false},  {2027, -1, 1, false}, {1899, 1, 1, false},
        {2101, 1, 1, false},   {0, 1, 1, false},     {2024, 4, 1, true}, // no leap month
        {2020, 5, 1, true},    {2020, 4, 30, true},                      // leap 4 has 29 days
    };
    for (const auto& m : kMissing) {
        EXPECT_FALSE(solarDate(m.year, m.month, m.day, m.leap))
            << m.year << "-" << m.month << "-" << m.day << " leap " << m.leap;
    }
    // The last day that does exist, next to the missing 30th above: lunar new year 2025 follows on
    // 29 January.
    EXPECT_EQ(solarDate(2024, 12, 29), QDate(2025, 1, 28));
    EXPECT_EQ(monthDays(2024, 12), 29);
    EXPECT_EQ(monthDays(2101, 1), 0);
}

TEST(LunarKnownDays, SolarDaysOutsideTheTable) {
    // An invalid date, the days directly before and after the table, and dates far from it. Year 0
    // is the answer for "none", and the two checks after the loop pin the first and last day that
    // do have one.
    for (const QDate& d : {QDate(), QDate(1900, 1, 30), QDate(1899, 6, 1), QDate(2101, 1, 29),
                           QDate(2200, 1, 1), QDate(-44, 3, 15)}) {
        EXPECT_EQ(lunarYear(d), 0) << text(d);
        EXPECT_FALSE(fromSolar(d)) << text(d);
    }
    EXPECT_EQ(lunarYear(QDate(1900, 1, 31)), 1900);
    EXPECT_EQ(lunarYear(QDate(2101, 1, 28)), 2100);
}

TEST(LunarNames, MonthNames) {
    QStringList names;
    for (int month = 1; month <= 12; ++month) {
        names << monthName(month);
    }
    EXPECT_EQ(names.join(u','),
              QStringLiteral(u"一月,二月,三月,四月,五月,六月,七月,八月,九月,十月,十一月,十二月"));
    EXPECT_EQ(monthName(4, true), QStringLiteral(u"闰四月"));
    EXPECT_EQ(monthName(12, true), QStringLiteral(u"闰十二月"));
    // As people say them.
    QStringList customary;
    // These differ from the plain names in the first, eleventh and twelfth month only.
    for (int month = 1; month <= 12; ++month) {
        customary << customaryMonthName(month);
    }
    EXPECT_EQ(customary.join(u','),
              QStringLiteral(u"正月,二月,三月,四月,五月,六月,七月,八月,九月,十月,冬月,腊月"));
    EXPECT_EQ(customaryMonthName(4, true), QStringLiteral(u"闰四月"));
    EXPECT_EQ(customaryMonthName(11, true), QStringLiteral(u"闰冬月"));
    // A number out of range gives an empty name also when leap is asked for, not a 闰 standing
    // alone.
    for (int bad : {0, 13, -1}) {
        EXPECT_TRUE(monthName(bad).isEmpty());
        EXPECT_TRUE(monthName(bad, true).isEmpty());
        EXPECT_TRUE(customaryMonthName(bad).isEmpty());
        EXPECT_TRUE(customaryMonthName(bad, true).isEmpty());
    }
}

TEST(LunarNames, DayNames) {
    QStringList names;
    // The pattern changes at the tens: 初 for 1 to 10, 廿 for 21 to 29, while 20 and 30 are written
    // out, so all thirty are compared.
    for (int day = 1; day <= 30; ++day) {
        names << dayName(day);
    }
    EXPECT_EQ(names.join(u','),
              QStringLiteral(u"初一,初二,初三,初四,初五,初六,初七,初八,初九,初十,"
                             u"十一,十二,十三,十四,十五,十六,十七,十八,十九,二十,"
                             u"廿一,廿二,廿三,廿四,廿五,廿六,廿七,廿八,廿九,三十"));
    for (int bad : {0, 31, -5}) {
        EXPECT_TRUE(dayName(bad).isEmpty());
    }
    // The lunar birthday line of a reminder for month 01, day 15.
    EXPECT_EQ(monthName(1) + dayName(15) + QStringLiteral(u"日"), QStringLiteral(u"一月十五日"));
}

// A digest of every answer over the whole table.
std::uint64_t digestOfEveryDay() {
    std::uint64_t digest = 1469598103934665603ull;
    // Each value is folded into the running digest, so the order of the answers counts as well as
    // their values. The arithmetic is unsigned, where overflow simply wraps.
    auto mix = [&digest](std::int64_t v) {
        digest = (digest ^ std::uint64_t(v)) * 1099511628211ull;
    };
    // Three days beyond each end bring the "no answer" results into the digest too.
    for (QDate d = firstSolarDate().addDays(-3); d <= lastSolarDate().addDays(3);
         d = d.addDays(1)) {
        mix(lunarYear(d));
        const auto lunar = fromSolar(d);
        // Packs the date into one number without overlap: day * 2 plus the leap bit is at most 61,
        // below the 64 that one month is worth. Leap month 4, day 15 gives 256 + 30 + 1 = 287. No
        // date can give -1.
        mix(lunar ? lunar->month * 64 + lunar->day * 2 + lunar->leap : -1);
    }
    for (int year = 1899; year <= 2101; ++year) {
        for (int month = 1; month <= 12; ++month) {
            // Day 30 exists only in long months, so this mixes in both solar dates and missing
            // ones. The years run one past the table on either side.
            const auto solar = solarDate(year, month, 30);
            mix(solar ? solar->toJulianDay() : -1);
        }
    }
    return digest;
}

// The answers for a date are the same in every time zone, including those furthest from UTC.
TEST(LunarTimeZones, AnswersDoNotDependOnTheZone) {
    // A null result means TZ was not set at all, which differs from set but empty; the end of the
    // test restores either state.
    const QByteArray saved = qgetenv("TZ");
    // Computed in whatever zone the test was started in, before TZ is touched.
    const std::uint64_t reference = digestOfEveryDay();
    for (const char* zone : {"Asia/Shanghai", "America/Los_Angeles", "Pacific/Kiritimati",
                             "Pacific/Pago_Pago", "UTC"}) {
        SCOPED_TRACE(zone);
        const QTimeZone tz(zone);
        if (!tz.isValid()) {
            // Missing zone data counts as a failure, so the test can't pass by leaving a zone out;
            // the remaining zones are still tried.
            ADD_FAILURE() << "time zone data for " << zone << " is missing";
            continue;
        }
        qputenv("TZ", zone);
        // Makes the C library read the changed TZ, so it has to follow qputenv.
        tzset();
        // The zone is in force for local time...
        const QDateTime noon(QDate(2024, 1, 1), QTime(12, 0));
        // Without this check a switch that had no effect would let the digest comparison pass for
        // nothing. For Asia/Shanghai both sides are 28800 seconds. EXPECT rather than ASSERT keeps
        // the test going to the lines that restore TZ.
        EXPECT_EQ(noon.offsetFromUtc(), tz.offsetFromUtc(noon.toUTC()));
        // ...and changes nothing here.
        EXPECT_EQ(digestOfEveryDay(), reference);
    }
    if (saved.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", saved);
    }
    // Tests that run later in the same process get the original zone back only once the library
    // has reread it.
    tzset();
}

} // namespace
