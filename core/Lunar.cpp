// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Lunar.h"

#include <array>
#include <bit>
#include <cstdint>

namespace velmora::lunar {
namespace {

#include "core/LunarTable.inc"

constexpr int kYearCount = kLastLunarYear - kFirstLunarYear + 1;
static_assert(std::size(kLunarYears) == kYearCount);

constexpr std::uint32_t kLengthMask = 0x1fff;

constexpr std::uint32_t monthLengths(std::uint32_t word) {
    return word & kLengthMask;
}
constexpr int leapOf(std::uint32_t word) {
    return static_cast<int>((word >> 13) & 0xf);
}
constexpr int newYearOffset(std::uint32_t word) {
    return static_cast<int>((word >> 17) & 0x3f);
}
constexpr int monthCount(std::uint32_t word) {
    return leapOf(word) != 0 ? 13 : 12;
}

// Days of the first `positions` months of a year, the leap month counted in its place.
constexpr int daysBefore(std::uint32_t word, int positions) {
    return 29 * positions + std::popcount(monthLengths(word) & ((1u << positions) - 1));
}

// The Julian day number of 1 January of a proleptic Gregorian year (as QDate counts them).
constexpr qint64 julianDayOfJanuaryFirst(int year) {
    // Days from 1 March of year 0, so that the leap day closes each year.
    const qint64 y = year - 1;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yearOfEra = y - era * 400;
    const qint64 dayOfYear = 306; // 1 January counted from 1 March of the year before
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra + 1721120;
}
static_assert(julianDayOfJanuaryFirst(1970) == 2440588);
static_assert(julianDayOfJanuaryFirst(2000) == 2451545);
static_assert(julianDayOfJanuaryFirst(1900) == 2415021);

// The Julian day of each lunar new year, with one more entry for the day after the last year.
constexpr std::array<qint64, kYearCount + 1> kNewYearDays = [] {
    std::array<qint64, kYearCount + 1> days{};
    for (int i = 0; i < kYearCount; ++i) {
        days[i] = julianDayOfJanuaryFirst(kFirstLunarYear + i) + newYearOffset(kLunarYears[i]);
    }
    const std::uint32_t last = kLunarYears[kYearCount - 1];
    days[kYearCount] = days[kYearCount - 1] + daysBefore(last, monthCount(last));
    return days;
}();

// Each year ends the day before the next one starts, and every new year lies between
// 21 January and 20 February.
constexpr bool tableIsConsistent() {
    for (int i = 0; i < kYearCount; ++i) {
        const std::uint32_t word = kLunarYears[i];
        if ((word >> 23) != 0 || (monthLengths(word) >> monthCount(word)) != 0 ||
            leapOf(word) > 12 || newYearOffset(word) < 20 || newYearOffset(word) > 50) {
            return false;
        }
        if (kNewYearDays[i] + daysBefore(word, monthCount(word)) != kNewYearDays[i + 1]) {
            return false;
        }
    }
    return true;
}
static_assert(tableIsConsistent(), "LunarTable.inc is damaged: run tools/gen_lunar_table.mjs");

// The position in its year of an ordinary month or of the leap month after it; -1 when the
// year has no such month.
constexpr int positionOf(std::uint32_t word, int month, bool leap) {
    if (month < 1 || month > 12) {
        return -1;
    }
    const int leapMonthNumber = leapOf(word);
    if (leap) {
        return leapMonthNumber == month ? month : -1;
    }
    return leapMonthNumber != 0 && month > leapMonthNumber ? month : month - 1;
}

constexpr int lengthAt(std::uint32_t word, int position) {
    return (monthLengths(word) >> position) & 1u ? 30 : 29;
}

// The table index of the lunar year holding a Julian day, or -1.
int yearIndexOf(const QDate& solar) {
    if (!solar.isValid()) {
        return -1;
    }
    const qint64 jd = solar.toJulianDay();
    if (jd < kNewYearDays.front() || jd >= kNewYearDays.back()) {
        return -1;
    }
    // The lunar year carries the solar year's number from its new year on.
    int index = solar.year() - kFirstLunarYear;
    if (index >= kYearCount || jd < kNewYearDays[index]) {
        --index;
    }
    return index;
}

} // namespace

QDate firstSolarDate() {
    return QDate::fromJulianDay(kNewYearDays.front());
}

QDate lastSolarDate() {
    return QDate::fromJulianDay(kNewYearDays.back() - 1);
}

int lunarYear(const QDate& solar) {
    const int index = yearIndexOf(solar);
    return index < 0 ? 0 : kFirstLunarYear + index;
}

std::optional<LunarDate> fromSolar(const QDate& solar) {
    const int index = yearIndexOf(solar);
    if (index < 0) {
        return std::nullopt;
    }
    const std::uint32_t word = kLunarYears[index];
    const int leapMonthNumber = leapOf(word);
    int offset = static_cast<int>(solar.toJulianDay() - kNewYearDays[index]);
    int position = 0;
    for (int length = lengthAt(word, 0); offset >= length; length = lengthAt(word, position)) {
        offset -= length;
        ++position;
    }
    LunarDate date;
    date.year = kFirstLunarYear + index;
    date.day = offset + 1;
    if (leapMonthNumber != 0 && position >= leapMonthNumber) {
        date.month = position == leapMonthNumber ? leapMonthNumber : position;
        date.leap = position == leapMonthNumber;
    } else {
        date.month = position + 1;
    }
    return date;
}

std::optional<QDate> solarDate(int lunarYear, int month, int day, bool leap) {
    if (lunarYear < kFirstLunarYear || lunarYear > kLastLunarYear) {
        return std::nullopt;
    }
    const std::uint32_t word = kLunarYears[lunarYear - kFirstLunarYear];
    const int position = positionOf(word, month, leap);
    if (position < 0 || day < 1 || day > lengthAt(word, position)) {
        return std::nullopt;
    }
    return QDate::fromJulianDay(kNewYearDays[lunarYear - kFirstLunarYear] +
                                daysBefore(word, position) + day - 1);
}

int leapMonth(int lunarYear) {
    if (lunarYear < kFirstLunarYear || lunarYear > kLastLunarYear) {
        return 0;
    }
    return leapOf(kLunarYears[lunarYear - kFirstLunarYear]);
}

int monthDays(int lunarYear, int month, bool leap) {
    if (lunarYear < kFirstLunarYear || lunarYear > kLastLunarYear) {
        return 0;
    }
    const std::uint32_t word = kLunarYears[lunarYear - kFirstLunarYear];
    const int position = positionOf(word, month, leap);
    return position < 0 ? 0 : lengthAt(word, position);
}

QString monthName(int month, bool leap) {
    static constexpr const char16_t* kNames[] = {
        u"一月", u"二月", u"三月", u"四月", u"五月",   u"六月",
        u"七月", u"八月", u"九月", u"十月", u"十一月", u"十二月",
    };
    if (month < 1 || month > 12) {
        return {};
    }
    const QString name = QString::fromUtf16(kNames[month - 1]);
    return leap ? QStringLiteral(u"闰") + name : name;
}

QString customaryMonthName(int month, bool leap) {
    if (month == 1 || month == 11 || month == 12) {
        const QString name = month == 1    ? QStringLiteral(u"正月")
                             : month == 11 ? QStringLiteral(u"冬月")
                                           : QStringLiteral(u"腊月");
        return leap ? QStringLiteral(u"闰") + name : name;
    }
    return monthName(month, leap);
}

QString dayName(int day) {
    static constexpr const char16_t* kNames[] = {
        u"初一", u"初二", u"初三", u"初四", u"初五", u"初六", u"初七", u"初八", u"初九", u"初十",
        u"十一", u"十二", u"十三", u"十四", u"十五", u"十六", u"十七", u"十八", u"十九", u"二十",
        u"廿一", u"廿二", u"廿三", u"廿四", u"廿五", u"廿六", u"廿七", u"廿八", u"廿九", u"三十",
    };
    if (day < 1 || day > 30) {
        return {};
    }
    return QString::fromUtf16(kNames[day - 1]);
}

} // namespace velmora::lunar
