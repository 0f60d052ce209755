#include "core/Holidays.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <mutex>

namespace velmora {
namespace {

#include "core/HolidayTable.inc"

std::mutex calendarMutex;
std::shared_ptr<const HolidayCalendar> current;

} // namespace

HolidayCalendar HolidayCalendar::builtIn() {
    HolidayCalendar calendar;
    for (int year : kHolidayYears)
        calendar.years_.insert(year);
    for (const auto& entry : kHolidayDays) {
        const QDate date(entry.day / 10000, entry.day / 100 % 100, entry.day % 100);
        calendar.days_[date.toJulianDay()] = entry.work;
    }
    return calendar;
}

std::optional<QString> HolidayCalendar::merge(const QByteArray& text, const QString& fileName) {
    std::set<int> years;
    std::unordered_map<qint64, bool> days;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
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
        const QDate date = QDate::fromString(QString::fromLatin1(parts.at(0)), Qt::ISODate);
        if (!date.isValid())
            return fault(QStringLiteral("日期“%1”无效").arg(QString::fromUtf8(parts.at(0))));
        // A holiday on a weekend or a working weekday is no departure, and is kept as none.
        const bool weekend = date.dayOfWeek() >= 6;
        if (parts.at(1) == "off")
            days[date.toJulianDay()] = false;
        else if (parts.at(1) == "work")
            days[date.toJulianDay()] = true;
        else
            return fault(QStringLiteral("“%1”应为 off（放假）或 work（上班）")
                             .arg(QString::fromUtf8(parts.at(1))));
        if (days[date.toJulianDay()] == !weekend)
            days.erase(date.toJulianDay());
    }
    for (const auto& [day, work] : days)
        if (!years.count(QDate::fromJulianDay(day).year()))
            return QStringLiteral("%1：%2 不在文件所列的年份之内")
                .arg(fileName, QDate::fromJulianDay(day).toString(Qt::ISODate));
    // A year the text covers replaces that year whole.
    for (auto it = days_.begin(); it != days_.end();)
        it = years.count(QDate::fromJulianDay(it->first).year()) ? days_.erase(it) : std::next(it);
    years_.insert(years.begin(), years.end());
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

void setOfficialCalendar(std::shared_ptr<const HolidayCalendar> calendar) {
    const std::lock_guard lock(calendarMutex);
    current = std::move(calendar);
}

std::optional<QString> loadOfficialCalendar(const QString& folder) {
    HolidayCalendar calendar = HolidayCalendar::builtIn();
    std::optional<QString> problem;
    const QString path = QDir(folder).filePath(holidayFileName());
    QFile file(path);
    if (file.exists()) {
        // A schedule is a few kilobytes; anything far larger is no schedule.
        if (!file.open(QIODevice::ReadOnly))
            problem = QStringLiteral("无法读取 %1：%2").arg(path, file.errorString());
        else if (file.size() > 1 << 20)
            problem = QStringLiteral("%1 过大，不是节假日安排").arg(path);
        else
            problem = calendar.merge(file.readAll(), path);
        if (problem)
            calendar = HolidayCalendar::builtIn();
    }
    setOfficialCalendar(std::make_shared<const HolidayCalendar>(std::move(calendar)));
    return problem;
}

std::optional<QString> unpublishedYearNote(int year) {
    if (officialCalendar()->knowsYear(year))
        return std::nullopt;
    return QStringLiteral("%1年的法定节假日安排尚未公布").arg(year);
}

} // namespace velmora
