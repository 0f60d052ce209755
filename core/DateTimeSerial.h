// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace velmora {

// Date-time serials: days since 1899-12-30 00:00 local time, the time of day as the fraction
// (0.5 is 12:00). The fraction is the wall-clock time of day, so a day is always 1.0 long, also
// on the days when daylight saving time begins or ends.

// Serial 0 is 1899-12-30, the Julian day 2,415,019: the one definition every reader and writer
// of serials uses.
inline constexpr qint64 SerialEpochJulianDay = 2415019;
inline constexpr QDate SerialEpoch = QDate::fromJulianDay(SerialEpochJulianDay);

// The serial of a local date and time, to the millisecond. A value in UTC or another zone is
// converted to local time first; an invalid value gives 0.
double toSerial(const QDateTime& local);

// The local date and time of a serial, the fraction rounded to whole milliseconds. For a
// negative serial the integer part is the day and the fraction counts forward from its start
// (-1.25 is 1899-12-29 06:00). Outside the years 1 to 9999, or for NaN, the result is invalid.
// A wall-clock time that does not exist locally (skipped by a daylight saving change) comes
// back moved forward as QDateTime moves it.
QDateTime fromSerial(double serial);

// The date part of fromSerial(), computed without local time, so it is right on every day.
QDate dateFromSerial(double serial);

// The serial as the task file stores it: general format, at most 15 significant digits, no
// trailing zeros, always "." as the decimal separator (41574, 41574.6054166667).
QString formatNumber(double value);

// A decimal number written with "." whatever the locale: optional blanks around, an optional
// sign, digits with an optional fraction, an optional exponent. Anything else gives nullopt.
std::optional<double> parseNumber(const QString& text);

// A task identifier from the moment of creation: "YYYYMMDDHHMMSS" followed by the milliseconds
// with at least two digits (2013102814050907, 20131028140509250). Empty for an invalid moment.
QString makeGuid(const QDateTime& moment);

} // namespace velmora
