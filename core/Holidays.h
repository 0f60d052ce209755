// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

// China's official working days: Monday to Friday, except the weekday public holidays, plus the
// Saturdays and Sundays that are swapped working days (调休), for every year whose schedule the
// State Council has published. A year without a published schedule is Monday to Friday.
namespace velmora {

class HolidayCalendar {
public:
    // The table compiled in (tools/gen_holiday_table.mjs).
    static HolidayCalendar builtIn();

    // Merges the text form that an update may bring as Holidays.txt: lines "year YYYY" name the
    // years the text covers (each replaces that year of this calendar), lines "YYYY-MM-DD off"
    // (a weekday holiday) and "YYYY-MM-DD work" (a weekend working day) its departures; blank
    // lines and lines starting with "#" are ignored. On a line that does not read, nothing is
    // merged and the reason comes back in Chinese, naming the file and the line.
    std::optional<QString> merge(const QByteArray& text, const QString& fileName);

    bool knowsYear(int year) const { return years_.count(year) > 0; }
    int lastKnownYear() const { return years_.empty() ? 0 : *years_.rbegin(); }
    bool isWorkday(const QDate& date) const;

private:
    std::set<int> years_;
    std::unordered_map<qint64, bool> days_; // Julian day -> a working day
};

// The calendar the occurrence engine uses: the built-in one until loadOfficialCalendar() runs.
std::shared_ptr<const HolidayCalendar> officialCalendar();
void setOfficialCalendar(std::shared_ptr<const HolidayCalendar> calendar);

// The name of the file beside the programs that brings a newer schedule.
inline QString holidayFileName() {
    return QStringLiteral("Holidays.txt");
}

// Makes the built-in table with the folder's Holidays.txt over it (when there is one) the
// engine's calendar. Returns a message in Chinese when the file cannot be read or does not
// read; the built-in table is used then.
std::optional<QString> loadOfficialCalendar(const QString& folder);

// "YYYY年的法定节假日安排尚未公布" when the calendar does not know the year, else nothing.
std::optional<QString> unpublishedYearNote(int year);

} // namespace velmora
