// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QString>
#include <optional>

// The Chinese lunar calendar as published for mainland China, from a table of the lunar years
// 1900 to 2100 (their new-year dates, month lengths and leap months). Every function works on
// calendar dates alone: no time zone is involved, so the answers do not depend on TZ. All of
// them are constant time and allocate nothing, except the two name functions.
namespace velmora::lunar {

// A day of the lunar calendar. `month` is 1 to 12; `leap` marks the leap month that follows
// the ordinary month of that number.
struct LunarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool leap = false;

    friend bool operator==(const LunarDate&, const LunarDate&) = default;
};

// The first and the last solar day that the table covers: lunar new year 1900 (1900-01-31)
// and the last day of lunar year 2100 (2101-01-28).
QDate firstSolarDate();
QDate lastSolarDate();

// The number of the lunar year in which a solar date lies: a day in January or February before
// lunar new year belongs to the lunar year numbered like the previous solar year
// (2027-02-05 -> 2026, 2027-02-06 -> 2027). 0 for an invalid date or one outside the table.
int lunarYear(const QDate& solar);

// The lunar date of a solar date; nullopt for an invalid date or one outside the table.
std::optional<LunarDate> fromSolar(const QDate& solar);

// The solar date of a lunar year, month (1 to 12) and day (1 to 30); with `leap` set, of the
// leap month that follows that month. nullopt when the day does not exist: day 30 of a month
// of 29 days, a day or month out of range, a leap month the year does not have, or a year
// outside the table.
std::optional<QDate> solarDate(int lunarYear, int month, int day, bool leap = false);

// The month that the leap month of a lunar year follows: 0 when the year has none or lies
// outside the table.
int leapMonth(int lunarYear);

// The number of days (29 or 30) of a lunar month, or of the leap month after it with `leap`
// set; 0 when that year has no such month.
int monthDays(int lunarYear, int month, bool leap = false);

// "一月" to "十二月", preceded by "闰" for a leap month; empty for a number outside 1 to 12.
// The numbered names, as the birthday reminder shows them.
QString monthName(int month, bool leap = false);

// The names people use: "正月", "二月" … "十月", "冬月", "腊月", preceded by "闰" for a leap
// month; empty for a number outside 1 to 12. What the manager and the alarm page show.
QString customaryMonthName(int month, bool leap = false);

// "初一" to "初十", "十一" to "十九", "二十", "廿一" to "廿九", "三十"; empty for a number
// outside 1 to 30.
QString dayName(int day);

} // namespace velmora::lunar
