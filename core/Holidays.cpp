// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Holidays.h"

#include "platform/FileIo.h"

#include <QDir>
#include <QList>
#include <mutex>

namespace velmora {
namespace {

#include "core/HolidayTable.inc"

// Answers whether a date is an official working day, from a set of known years and a map that
// holds just the days departing from Monday to Friday. The compiled table fills a calendar first,
// and the text of a schedule file can then replace whole years of it. The calendar in use is one
// shared pointer to a constant object, and calendarMutex guards reading and swapping that pointer.
// A caller that has fetched it keeps its own snapshot, so a later swap never changes a calendar
// under a running calculation.
std::mutex calendarMutex;
std::shared_ptr<const HolidayCalendar> current;

constexpr qint64 MaxHolidayFileBytes = 1 << 20;

} // namespace

HolidayCalendar HolidayCalendar::builtIn() {
    HolidayCalendar calendar;
    for (int year : kHolidayYears)
        calendar.years_.insert(year);
    for (const auto& entry : kHolidayDays) {
        // The table packs a date into one decimal number: 20250128 / 10000 is 2025, 20250128 / 100
        // % 100 is 1 and 20250128 % 100 is 28.
        const QDate date(entry.day / 10000, entry.day / 100 % 100, entry.day % 100);
        calendar.days_[date.toJulianDay()] = entry.work;
    }
    return calendar;
}

namespace {

// "YYYY-MM-DD" and nothing else.
QDate strictDate(const QByteArray& word) {
    // The length is tested first because the indexes used here and below reach 9.
    if (word.size() != 10 || word[4] != '-' || word[7] != '-')
        return {};
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (word[i] < '0' || word[i] > '9')
            return {};
    return QDate::fromString(QString::fromLatin1(word), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Everything is gathered in local containers, and this calendar changes only after the last check
// that can fail. A caller that gets a message back therefore still holds the calendar it had.
std::optional<QString> HolidayCalendar::merge(const QByteArray& text, const QString& fileName) {
    std::set<int> years;
    std::unordered_map<qint64, bool> days;
    // Each date's word and the line that said it, so that a second line saying the opposite is
    // named with the first.
    std::unordered_map<qint64, std::pair<bool, qsizetype>> said;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also drops the "\r" that a file with CRLF line ends leaves after the split.
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // simplified() turns tabs and runs of blanks into one space, so the parts are exactly the
        // words of the line.
        const QList<QByteArray> parts = line.simplified().split(' ');
        const auto fault = [&](const QString& what) {
            return QStringLiteral("%1 第%2行：%3").arg(fileName).arg(i + 1).arg(what);
        };
        if (parts.size() != 2)
            return fault(QStringLiteral("应为“year 年份”或“日期 off/work”"));
        if (parts.at(0) == "year") {
            bool ok = false;
            const int year = parts.at(1).toInt(&ok);
            if (!ok || year < 1900 || year > 2200)
                return fault(QStringLiteral("年份“%1”无效").arg(QString::fromUtf8(parts.at(1))));
            years.insert(year);
            continue;
        }
        const QDate date = strictDate(parts.at(0));
        if (!date.isValid())
            return fault(QStringLiteral("日期“%1”无效，应写作 YYYY-MM-DD")
                             .arg(QString::fromUtf8(parts.at(0))));
        bool work = false;
        if (parts.at(1) == "off")
            work = false;
        else if (parts.at(1) == "work")
            work = true;
        else
            return fault(QStringLiteral("“%1”应为 off（放假）或 work（上班）")
                             .arg(QString::fromUtf8(parts.at(1))));
        const auto [before, first] = said.try_emplace(date.toJulianDay(), work, i);
        if (!first && before->second.first != work)
            return fault(QStringLiteral("%1 与第%2行矛盾（同一天既放假又上班）")
                             .arg(date.toString(Qt::ISODate))
                             .arg(before->second.second + 1));
        // A holiday on a weekend or a working weekday is no departure, and is kept as none.
        const bool weekend = date.dayOfWeek() >= 6;
        // A Wednesday "off" (false, false) and a Saturday "work" (true, true) are stored; a
        // Saturday "off" (false, true) is not.
        if (work == weekend)
            days[date.toJulianDay()] = work;
    }
    // Checked after the loop, so a "year" line may stand below the dates it covers.
    for (const auto& [day, work] : days)
        if (!years.count(QDate::fromJulianDay(day).year()))
            return QStringLiteral("%1：%2 不在文件所列的年份之内")
                .arg(fileName, QDate::fromJulianDay(day).toString(Qt::ISODate));
    // A year the text covers replaces that year whole.
    for (auto it = days_.begin(); it != days_.end();)
        it = years.count(QDate::fromJulianDay(it->first).year()) ? days_.erase(it) : std::next(it);
    years_.insert(years.begin(), years.end());
    // insert() does not overwrite an existing key, so the old days of the covered years have to be
    // gone by now.
    days_.insert(days.begin(), days.end());
    return std::nullopt;
}

bool HolidayCalendar::isWorkday(const QDate& date) const {
    const auto it = days_.find(date.toJulianDay());
    if (it != days_.end())
        return it->second;
    return date.dayOfWeek() <= 5;
}

std::shared_ptr<const HolidayCalendar> officialCalendar() {
    const std::lock_guard lock(calendarMutex);
    if (!current)
        current = std::make_shared<const HolidayCalendar>(HolidayCalendar::builtIn());
    return current;
}

// A null pointer is allowed: the next officialCalendar() then builds the compiled table again.
void setOfficialCalendar(std::shared_ptr<const HolidayCalendar> calendar) {
    const std::lock_guard lock(calendarMutex);
    current = std::move(calendar);
}

std::optional<QString> loadOfficialCalendar(const QString& folder) {
    HolidayCalendar calendar = HolidayCalendar::builtIn();
    std::optional<QString> problem;
    const QString path = QDir(folder).filePath(holidayFileName());
    // A schedule is a few kilobytes; anything far larger is no schedule. A FIFO or a device in
    // its place is never waited on: it is named, and the built-in table is used.
    const FileRead read = readRegularFile(path, MaxHolidayFileBytes);
    // A missing file is the normal case and no problem; the built-in table then stands alone.
    if (read.bytes)
        problem = calendar.merge(*read.bytes, path);
    else if (!read.missing)
        problem = readProblemText(path, read);
    if (problem)
        calendar = HolidayCalendar::builtIn();
    // A calendar is installed even when a problem is returned, so the message is a notice and not
    // a sign that nothing was set.
    setOfficialCalendar(std::make_shared<const HolidayCalendar>(std::move(calendar)));
    return problem;
}

std::optional<QString> unpublishedYearNote(int year) {
    if (officialCalendar()->knowsYear(year))
        return std::nullopt;
    return QStringLiteral("%1年的法定节假日安排尚未公布").arg(year);
}

} // namespace velmora
