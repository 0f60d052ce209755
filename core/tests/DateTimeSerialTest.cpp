// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/DateTimeSerial.h"

#include <QLocale>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>

using namespace velmora;

namespace {

// Switches the process's local time zone for one test and back afterwards.
class ScopedTimeZone {
public:
    // Both members take their values before the body changes TZ, so they hold the zone the process
    // had. had_ is kept apart from saved_ because an unset TZ and one set to an empty string mean
    // different things to the C library, and the saved bytes alone are empty in both cases.
    explicit ScopedTimeZone(const char* zone)
        : saved_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // The C library keeps the zone it last read. Without this call the new TZ value might not
        // reach local time conversions that follow.
        tzset();
    }
    // Runs also when a failed ASSERT returns early from a test, so the next test does not inherit
    // the zone.
    ~ScopedTimeZone() {
        if (had_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray saved_;
    bool had_;
};

// Builds a wall-clock moment in whatever zone the process has. Left-out time parts give midnight,
// so local(2013, 1, 1) stands for a whole-day serial.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// ---- Serials of known moments ----

struct KnownSerial {
    QDateTime moment;
    // Days since 30 December 1899, with the time of day as the fraction.
    double serial;
};

TEST(DateTimeSerial, KnownMomentsBothWays) {
    // 14:31:48 is 14 * 3600 + 31 * 60 + 48 = 52308 seconds, hence 52308 / 86400 of a day. For 1
    // January 1800 at 18:00 the day number is -36522 and .75 is put after it, giving -36522.75.
    // Adding the fraction arithmetically would give -36521.25 instead.
    const KnownSerial cases[] = {
        {local(1899, 12, 30), 0.0},
        {local(1899, 12, 30, 12), 0.5},
        {local(1900, 1, 1), 2.0},
        {local(2000, 1, 1, 18), 36526.75},
        {local(2013, 1, 1), 41275.0},
        {local(2013, 12, 31), 41639.0},
        {local(2013, 10, 27, 14, 31, 48), 41574.0 + 52308.0 / 86400.0},
        {local(1899, 12, 29, 6), -1.25}, // negative: the fraction counts forward in the day
        {local(1800, 1, 1, 18), -36522.75},
        {local(9999, 12, 31, 23, 59, 59, 999), 2958465.0 + 86399999.0 / 86400000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment.toString(Qt::ISODateWithMs).toStdString());
        // The fraction comes from a division, so this direction allows the few units of rounding
        // that EXPECT_DOUBLE_EQ accepts. The way back is compared exactly, because fromSerial
        // rounds to whole milliseconds.
        EXPECT_DOUBLE_EQ(toSerial(c.moment), c.serial);
        EXPECT_EQ(fromSerial(c.serial), c.moment);
        EXPECT_EQ(dateFromSerial(c.serial), c.moment.date());
    }
}

TEST(DateTimeSerial, FractionRoundsToWholeMilliseconds) {
    const double noon = 41574.5;
    // One millisecond as a part of a day of 86,400,000 milliseconds. The offsets below lie on
    // either side of half of it, so truncating instead of rounding would fail the +0.6 case.
    const double ms = 1.0 / 86400000.0;
    EXPECT_EQ(fromSerial(noon + 0.4 * ms), local(2013, 10, 27, 12));
    EXPECT_EQ(fromSerial(noon + 0.6 * ms), local(2013, 10, 27, 12, 0, 0, 1));
    EXPECT_EQ(fromSerial(noon - 0.6 * ms), local(2013, 10, 27, 11, 59, 59, 999));
    // The stored text of 14:31:48 is short of the exact value; it still reads back exactly.
    EXPECT_EQ(fromSerial(41574.6054166667), local(2013, 10, 27, 14, 31, 48));
    // A fraction that rounds up to a whole day moves to the next day.
    EXPECT_EQ(fromSerial(41574.99999999999), local(2013, 10, 28));
    // Taking the whole part of the serial would answer 27 October here. The date alone must carry
    // like the full conversion, or the two would disagree about the day.
    EXPECT_EQ(dateFromSerial(41574.99999999999), QDate(2013, 10, 28));
}

TEST(DateTimeSerial, OutOfRangeAndInvalidDoNotCrash) {
    // The last two values lie just outside the calendar range: 2958465 is 31 December 9999, and
    // -693593 is 1 January of year 1. NaN compares false with both limits, and 1e300 does not fit
    // an integer day count, so the range has to be settled before any cast.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          1e300,
                          -1e300,
                          2958466.0,
                          -693595.0};
    for (double v : bad) {
        SCOPED_TRACE(v);
        EXPECT_FALSE(fromSerial(v).isValid());
        EXPECT_FALSE(dateFromSerial(v).isValid());
    }
    // An invalid moment gives the same number as midnight on 30 December 1899. A caller that must
    // tell them apart has to check the moment first.
    EXPECT_EQ(toSerial(QDateTime()), 0.0);
    EXPECT_EQ(dateFromSerial(-693593.0), QDate(1, 1, 1));
}

TEST(DateTimeSerial, OtherTimeSpecsCountAsTheirLocalTime) {
    // Shanghai is eight hours ahead of UTC, so 06:31:48 UTC is 14:31:48 there, which gives the
    // 52308 seconds. Using the UTC clock time unconverted would give 23508.
    ScopedTimeZone zone("Asia/Shanghai");
    const QDateTime utc(QDate(2013, 10, 27), QTime(6, 31, 48), Qt::UTC);
    EXPECT_DOUBLE_EQ(toSerial(utc), 41574.0 + 52308.0 / 86400.0);
}

// ---- Round trips in several time zones, including daylight saving changes ----

class SerialInZone : public ::testing::TestWithParam<const char*> {};

// The zone is switched before any QDateTime is built, because a local moment is resolved in the
// zone in force.
TEST_P(SerialInZone, WholeDaysRoundTripAcrossTheYear) {
    ScopedTimeZone zone(GetParam());
    // 2024: Europe changes on 31 March and 27 October, New York on 10 March and 3 November.
    const QDate first(2024, 1, 1);
    for (QDate d = first; d.year() == 2024; d = d.addDays(1)) {
        // Counts calendar days, which no clock change affects. Dividing elapsed seconds by 86400
        // would be an hour off after the spring change.
        const double expected = double(QDate(1899, 12, 30).daysTo(d));
        const QDateTime midnight(d, QTime(0, 0));
        ASSERT_EQ(toSerial(midnight), expected) << d.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(fromSerial(expected), midnight) << d.toString(Qt::ISODate).toStdString();
        // 0.999 of a day is 23:58:33.6, still the same date.
        ASSERT_EQ(dateFromSerial(expected + 0.999), d);
        // The fraction is the wall-clock time of day, also on a day of 23 or 25 hours.
        ASSERT_EQ(toSerial(QDateTime(d, QTime(12, 0))), expected + 0.5);
        // In Berlin 23:00 comes 22 elapsed hours after midnight on 31 March and 24 on 27 October.
        // The expected fraction is 23/24 on both days.
        ASSERT_EQ(toSerial(QDateTime(d, QTime(23, 0))), expected + 23.0 / 24.0);
    }
}

// Serials of 2024 have five digits before the point, so 15 significant digits leave ten decimals.
// The text is then at most 5e-11 of a day off, about 0.004 ms, far below the half millisecond at
// which fromSerial would pick a neighbour.
TEST_P(SerialInZone, MillisecondsSurviveTheFileText) {
    ScopedTimeZone zone(GetParam());
    // What the monitor writes and reads back must name the same millisecond.
    quint32 seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // 2024 is a leap year, so offsets 0 to 365 stay inside it.
        const QDate day = QDate(2024, 1, 1).addDays(seed % 366);
        seed = seed * 1103515245u + 12345u;
        QTime time = QTime::fromMSecsSinceStartOfDay(int(seed % 86400000u));
        if (time.hour() == 2 || time.hour() == 3)
            time = time.addSecs(3 * 3600); // away from hours that a DST change skips
        const QDateTime moment(day, time);
        const auto read = parseNumber(formatNumber(toSerial(moment)));
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(fromSerial(*read), moment) << moment.toString(Qt::ISODateWithMs).toStdString();
    }
}

// Shanghai has no clock change in 2024, while Berlin and New York change on different dates, so
// the tests cover days with and without a shift.
INSTANTIATE_TEST_SUITE_P(Zones, SerialInZone,
                         ::testing::Values("Asia/Shanghai", "Europe/Berlin", "America/New_York"));

TEST(DateTimeSerial, ZoneSwitchReachesLocalTime) {
    // Guards the zone tests above: they prove nothing if the switch has no effect.
    ScopedTimeZone zone("Europe/Berlin");
    // The two offsets differ by the summer hour. A zone that stayed fixed, such as UTC, would fail
    // at least one of them.
    EXPECT_EQ(QDateTime(QDate(2024, 1, 15), QTime(12, 0)).offsetFromUtc(), 3600);
    EXPECT_EQ(QDateTime(QDate(2024, 7, 15), QTime(12, 0)).offsetFromUtc(), 7200);
}

// ---- Number text ----

struct Formatted {
    double value;
    const char* text;
};

TEST(DateTimeSerial, FormatNumberTable) {
    // The text carries at most 15 significant digits, which turns 0.1 + 0.2 into 0.3. Exponents
    // begin at 1E15 on the large side. On the small side 0.00001 is still written out, but
    // 0.0000015 is not. Negative zero loses its sign.
    const Formatted cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {41574.0, "41574"},
        {41574.0 + 52308.0 / 86400.0, "41574.6054166667"},
        {41574.6054166667, "41574.6054166667"},
        {0.5, "0.5"},
        {-1.25, "-1.25"},
        {100.0, "100"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {0.00001, "0.00001"},
        {0.0000015, "1.5E-6"},
        {-2.5e-7, "-2.5E-7"},
    };
    // The user's number format must not matter.
    const QLocale saved;
    // German writes a decimal comma, so a conversion that followed the default locale would give
    // "0,5" and fail.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatNumber(c.value), QString::fromLatin1(c.text));
    }
    QLocale::setDefault(saved);
}

struct Parsed {
    const char* text;
    std::optional<double> value;
};

TEST(DateTimeSerial, ParseNumberTable) {
    // The whole text must be one number, apart from blanks around it: "12abc" gives nothing rather
    // than 12. A comma is refused even though the German default set below uses it as the decimal
    // sign. "1e999" is refused because it exceeds a double, not read as infinity.
    const Parsed cases[] = {
        {"41574", 41574.0},
        {"41574.6054166667", 41574.6054166667},
        {"  41575.25 ", 41575.25},
        {"\t7\n", 7.0},
        {"-1.25", -1.25},
        {"+3", 3.0},
        {"-0", 0.0},
        {"1e3", 1000.0},
        {"1.5E-2", 0.015},
        {"2E+2", 200.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1.23456789012346E17", 123456789012346000.0},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1,5", std::nullopt},
        {"41275,41639", std::nullopt},
        {"1.2.3", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"1e+", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"NaN", std::nullopt},
        {"1e999", std::nullopt},
        {"\xEF\xBC\x91\xEF\xBC\x92", std::nullopt}, // full-width digits
    };
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = parseNumber(QString::fromUtf8(c.text));
        // Checked with ASSERT because both sides are dereferenced next. After this line, got
        // holding a value means that c.value holds one too.
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.value);
        }
    }
    QLocale::setDefault(saved);
}

// ---- Identifiers ----

struct GuidCase {
    QDateTime moment;
    const char* guid;
};

TEST(DateTimeSerial, MakeGuidTable) {
    // The text is date and time to the second, followed by the milliseconds padded to two digits,
    // not three: 7 gives "07", 60 gives "60" and 250 gives "250". The length is therefore 16 or 17
    // characters.
    const GuidCase cases[] = {
        {local(2013, 10, 28, 14, 5, 9, 7), "2013102814050907"},
        {local(2013, 10, 28, 14, 5, 9, 250), "20131028140509250"},
        {local(2013, 10, 28, 14, 5, 9, 5), "2013102814050905"},
        {local(2013, 10, 28, 14, 5, 9, 123), "20131028140509123"},
        {local(2013, 10, 28, 14, 5, 9, 0), "2013102814050900"},
        {local(2013, 10, 28, 14, 5, 9, 60), "2013102814050960"},
        {local(2013, 10, 28, 14, 5, 9, 999), "20131028140509999"},
        {local(2024, 1, 2, 3, 4, 5, 10), "2024010203040510"},
        {local(2024, 12, 31, 23, 59, 59, 100), "20241231235959100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeGuid(c.moment), QString::fromLatin1(c.guid));
    // An invalid moment yields an empty text, which callers can test for.
    EXPECT_TRUE(makeGuid(QDateTime()).isEmpty());
}

} // namespace
