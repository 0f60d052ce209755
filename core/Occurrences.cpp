// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Occurrences.h"

#include "core/DateTimeSerial.h"
#include "core/Holidays.h"
#include "core/Lunar.h"
#include "core/TaskAction.h"
#include "core/TaskFields.h"
#include "core/TaskNames.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

constexpr qint64 SerialEpochDay = SerialEpochJulianDay;
constexpr qint64 MsPerDay = SecondsPerDay * 1000;
// Serials beyond this many days from the epoch mean "for ever" in a validity window.
constexpr double FarDays = 1e7;
// The days a task's dates may name, 0001-01-01 to 9999-12-31 (Julian days): no occurrence lies
// outside them, and every computation stays well inside 64 bits.
constexpr qint64 FirstDay = 1721426;
constexpr qint64 LastDay = 5373484;
constexpr qint64 FirstWallSecond = FirstDay * SecondsPerDay;
constexpr qint64 LastWallSecond = (LastDay + 1) * SecondsPerDay - 1;
static_assert(MaxDayInterval == LastDay - FirstDay);
// Days of advance notice of a birthday, as the manager takes them.
constexpr int MaxDaysAhead = 365;

qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
qint64 floorMod(qint64 a, qint64 b) {
    return a - floorDiv(a, b) * b;
}

QDate dateOf(qint64 julianDay) {
    return QDate::fromJulianDay(julianDay);
}

// A serial as wall-clock milliseconds.
qint64 serialMs(double serial) {
    const double clamped = std::clamp(serial, -FarDays, FarDays);
    const double whole = std::floor(clamped);
    return (SerialEpochDay + qint64(whole)) * MsPerDay + std::llround((clamped - whole) * MsPerDay);
}

// "01" to "NN": a two-digit number within [1, maximum], else 0.
int twoDigitNumber(const QString& text, int maximum) {
    if (text.size() != 2 || !text.at(0).isDigit() || !text.at(1).isDigit() ||
        text.at(0).unicode() > '9' || text.at(1).unicode() > '9')
        return 0;
    const int value = (text.at(0).unicode() - '0') * 10 + (text.at(1).unicode() - '0');
    return value >= 1 && value <= maximum ? value : 0;
}

} // namespace

qint64 wallSecond(const QDate& date, const QTime& time) {
    return date.toJulianDay() * SecondsPerDay + time.msecsSinceStartOfDay() / 1000;
}

QDateTime fromWallSecond(qint64 second) {
    const QDate date = dateOf(floorDiv(second, SecondsPerDay));
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(floorMod(second, SecondsPerDay) * 1000));
    const QDateTime moment(date, time);
    if (moment.isValid() || !date.isValid())
        return moment;
    // A time that the change to summer time skips that day: the first moment on the clock after
    // the jump (02:30 is 03:00 after a jump from 02:00 to 03:00), as the clock reaches it. Every
    // time inside the gap comes due there, so the occurrences stay in the clock's order.
    const int offsetBefore = date.startOfDay().addSecs(-1).offsetFromUtc();
    const QDateTime asBefore(date, time, QTimeZone(offsetBefore));
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QTimeZone::OffsetData jump = zone.previousTransition(asBefore.addSecs(1));
    if (jump.atUtc.isValid() && jump.atUtc <= asBefore && jump.atUtc.toLocalTime().date() == date)
        return jump.atUtc.toLocalTime();
    return asBefore.toLocalTime();
}

TaskSchedule TaskSchedule::read(const FieldReader& field) {
    TaskSchedule s;
    const QString code = field(FieldCycle);
    const std::optional<Cycle> cycle = cycleOf(code);
    if (!cycle)
        throw TaskFieldError{FieldCycle, code, QStringLiteral("应为 1 到 11 的周期代码")};
    s.cycle_ = *cycle;

    const auto number = [&](const QString& name) {
        const QString text = field(name);
        const std::optional<double> value = parseNumber(text);
        if (!value)
            throw TaskFieldError{name, text, QStringLiteral("应为数字")};
        return *value;
    };
    // A date: a serial of a day between 0001-01-01 and 9999-12-31 (a time of day in it kept).
    const auto date = [&] {
        const double day = number(FieldDate);
        if (!(day >= double(FirstDay - SerialEpochDay) &&
              day < double(LastDay - SerialEpochDay + 1)))
            throw TaskFieldError{FieldDate, field(FieldDate),
                                 QStringLiteral("应为 0001 年到 9999 年之间的日期")};
        return day;
    };
    const QString set = field(FieldCycleSet);
    const auto faultySet = [&](const QString& reason) {
        return TaskFieldError{FieldCycleSet, set, reason};
    };
    // A positive whole number.
    const auto interval = [&](qint64 maximum) {
        const std::optional<int> n = parseTaskInteger(set);
        if (!n || *n < 1 || *n > maximum)
            throw faultySet(QStringLiteral("间隔应为 1 到 %1 的整数").arg(maximum));
        return qint64(*n);
    };
    // Characters 1-2 and 4-5 as a month and a day of the month, two digits each, that name a day
    // of a leap year (02-29 is one, 02-30 none); character 3 is not interpreted.
    const auto monthAndDay = [&](const QString& reason) {
        const int month = twoDigitNumber(set.left(2), 12);
        const int day = set.size() >= 5 ? twoDigitNumber(set.mid(3, 2), 31) : 0;
        if (month == 0 || day == 0 || !QDate(2000, month, day).isValid())
            throw faultySet(reason);
        return std::pair{month, day};
    };

    // The cycle's parameter, then its Date, as its description says.
    const CycleDescription& described = describe(s.cycle_);
    switch (described.parameter) {
    case CycleParameter::None:
        break;
    case CycleParameter::Interval:
        if (described.firesAllDay)
            s.period_ = interval(std::numeric_limits<int>::max()) * described.unitSeconds;
        else
            s.every_ = int(interval(MaxDayInterval)); // in days
        break;
    case CycleParameter::Weekdays:
        for (QChar c : set)
            if (c >= u'1' && c <= u'7')
                s.weekdays_ |= 1 << (c.unicode() - '0');
        s.never_ = s.weekdays_ == 0;
        break;
    case CycleParameter::MonthDay:
        // Further characters are not interpreted.
        s.monthDay_ = twoDigitNumber(set.left(2), 31);
        if (s.monthDay_ == 0)
            throw faultySet(QStringLiteral("每月的日子应为两位数字（01 到 31）"));
        break;
    case CycleParameter::MonthAndDay:
        std::tie(s.month_, s.dayOfMonth_) =
            monthAndDay(QStringLiteral("应为存在的月和日，各两位数字（如 03-08）"));
        break;
    case CycleParameter::BirthDate: {
        // Not a number counts as none; a number of days the manager does not take is a fault.
        const QString ahead = field(FieldContent);
        s.ahead_ = parseTaskInteger(ahead).value_or(0);
        if (s.ahead_ < 0 || s.ahead_ > MaxDaysAhead)
            throw TaskFieldError{FieldContent, ahead,
                                 QStringLiteral("提前天数应为 0 到 %1").arg(MaxDaysAhead)};
        s.lunar_ = field(FieldCalendar) == CalendarLunar;
        if (s.lunar_) {
            // A lunar month has 29 or 30 days; whether a year's month has the 30th is that
            // year's.
            s.month_ = twoDigitNumber(set.left(2), 12);
            s.dayOfMonth_ = set.size() >= 5 ? twoDigitNumber(set.mid(3, 2), 30) : 0;
            if (s.month_ == 0 || s.dayOfMonth_ == 0)
                throw faultySet(QStringLiteral(
                    "应为农历的月（01 到 12）和日（01 到 30），各两位数字（如 03-08-1990）"));
        } else {
            std::tie(s.month_, s.dayOfMonth_) =
                monthAndDay(QStringLiteral("应为存在的月和日，各两位数字（如 03-08-1990）"));
        }
        break;
    }
    }
    if (described.usesDate) {
        const double day = date();
        if (described.repeats)
            s.day_ = SerialEpochDay + qint64(std::floor(day)); // the first day of the count
        else if (day != std::floor(day))
            s.never_ = true; // a whole day only: a Date with a time of day is no day
        else
            s.day_ = SerialEpochDay + qint64(day);
    }
    if (described.followsHolidays)
        s.calendar_ = officialCalendar();
    s.time_ = timeOfDay(number(FieldTime)).msecsSinceStartOfDay() / 1000;

    if (hasValidityWindow(s.cycle_)) {
        const QString text = field(FieldStartStopDate);
        if (!text.isEmpty()) {
            const qsizetype comma = text.indexOf(QLatin1Char(','));
            const std::optional<double> start =
                comma < 0 ? std::nullopt : parseNumber(text.left(comma));
            const std::optional<double> stop =
                comma < 0 ? std::nullopt : parseNumber(text.mid(comma + 1));
            if (!start || !stop)
                throw TaskFieldError{FieldStartStopDate, text,
                                     QStringLiteral("应为用“,”隔开的开始和结束日期")};
            // A moment is inside when start <= moment <= stop, to the millisecond.
            if (*start > -FarDays)
                s.firstSecond_ = -floorDiv(-serialMs(*start), 1000);
            if (*stop < FarDays)
                s.lastSecond_ = floorDiv(serialMs(*stop), 1000);
        }
    }
    return s;
}

TaskSchedule TaskSchedule::read(const FieldReader& field, const QString& element) {
    TaskSchedule s = read(field);
    if (!elementHasCycle(element, s.cycle_))
        throw TaskFieldError{
            FieldCycle, field(FieldCycle),
            element == ElementCountDown ? QStringLiteral("CountDown 任务只能用周期 8（倒计时结束）")
            : element == ElementAlarm || element == ElementOpen || element == ElementShut
                ? QStringLiteral("%1 任务不能用周期 8（倒计时结束）").arg(element)
                : QStringLiteral("%1 任务只能用周期 9（生日）").arg(element)};
    // What the task does at its occurrences is read with it: a task that could not do it is
    // never due.
    if (s.cycle_ == Cycle::Birthday)
        birthYearOf(field);
    else if (element == ElementShut)
        powerActionOf(field);
    return s;
}

bool TaskSchedule::dayHolds(qint64 day) const {
    const QDate date = dateOf(day);
    switch (cycle_) {
    case Cycle::Once:
    case Cycle::CountDownEnd:
        return day == day_;
    case Cycle::EveryDays:
        return floorMod(day - day_, every_) == 0;
    case Cycle::EveryHours:
    case Cycle::EveryMinutes:
        return true;
    case Cycle::Weekly:
        return (weekdays_ >> date.dayOfWeek()) & 1;
    case Cycle::Monthly:
        return date.day() == monthDay_;
    case Cycle::Yearly:
        return date.month() == month_ && date.day() == dayOfMonth_;
    case Cycle::Birthday:
        return lunarDay(day, 1) == day;
    case Cycle::OfficialWorkdays:
        return calendar_->isWorkday(date);
    case Cycle::OfficialDaysOff:
        return !calendar_->isWorkday(date);
    }
    return false;
}

// Cycles 7 and 9 (solar): the first (step 1) or last (step -1) day from `day` on whose date, moved
// by the days ahead, the month and day fall. 29 February comes at most eight years apart.
std::optional<qint64> TaskSchedule::yearlyDay(qint64 day, int step) const {
    const int ahead = cycle_ == Cycle::Birthday ? ahead_ : 0;
    const qint64 target = day + ahead;
    const int year = dateOf(target).year();
    for (int i = 0; i <= 8; ++i) {
        const QDate candidate(year + step * i, month_, dayOfMonth_);
        if (!candidate.isValid())
            continue;
        const qint64 at = candidate.toJulianDay();
        if (step > 0 ? at >= target : at <= target)
            return at - ahead;
    }
    return std::nullopt;
}

// Lunar birthdays: the month and day in each lunar year of the table, moved by the days ahead.
// A day that a lunar year's month lacks gives no birthday that year.
std::optional<qint64> TaskSchedule::lunarDay(qint64 day, int step) const {
    if (!lunar_)
        return yearlyDay(day, step);
    const qint64 target = day + ahead_;
    const QDate first = lunar::firstSolarDate();
    const QDate last = lunar::lastSolarDate();
    int year = lunar::lunarYear(dateOf(target));
    if (year == 0) {
        if (step > 0 && target < first.toJulianDay())
            year = lunar::lunarYear(first);
        else if (step < 0 && target > last.toJulianDay())
            year = lunar::lunarYear(last);
        else
            return std::nullopt;
    }
    for (; year >= lunar::lunarYear(first) && year <= lunar::lunarYear(last); year += step) {
        const std::optional<QDate> birthday = lunar::solarDate(year, month_, dayOfMonth_);
        if (!birthday)
            continue;
        const qint64 at = birthday->toJulianDay();
        if (step > 0 ? at >= target : at <= target)
            return at - ahead_;
    }
    return std::nullopt;
}

std::optional<qint64> TaskSchedule::dayFrom(qint64 day) const {
    if (never_)
        return std::nullopt;
    switch (cycle_) {
    case Cycle::Once:
    case Cycle::CountDownEnd:
        return day_ >= day ? std::optional(day_) : std::nullopt;
    case Cycle::EveryDays:
        return day + floorMod(day_ - day, every_);
    case Cycle::EveryHours:
    case Cycle::EveryMinutes:
        return day;
    case Cycle::Weekly:
        for (int i = 0; i < 7; ++i)
            if (dayHolds(day + i))
                return day + i;
        return std::nullopt;
    case Cycle::Monthly: {
        // A day of the month up to 31 comes at least every second month.
        const QDate date = dateOf(day);
        for (int i = 0; i <= 12; ++i) {
            const QDate month = QDate(date.year(), date.month(), 1).addMonths(i);
            const QDate candidate(month.year(), month.month(), monthDay_);
            if (candidate.isValid() && candidate.toJulianDay() >= day)
                return candidate.toJulianDay();
        }
        return std::nullopt;
    }
    case Cycle::Yearly:
        return yearlyDay(day, 1);
    case Cycle::Birthday:
        return lunarDay(day, 1);
    case Cycle::OfficialWorkdays:
    case Cycle::OfficialDaysOff:
        // The longest run of holidays, or of working days with the swapped weekends, is a few
        // weeks.
        for (int i = 0; i < 60; ++i)
            if (dayHolds(day + i))
                return day + i;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint64> TaskSchedule::dayUntil(qint64 day) const {
    if (never_)
        return std::nullopt;
    switch (cycle_) {
    case Cycle::Once:
    case Cycle::CountDownEnd:
        return day_ <= day ? std::optional(day_) : std::nullopt;
    case Cycle::EveryDays:
        return day - floorMod(day - day_, every_);
    case Cycle::EveryHours:
    case Cycle::EveryMinutes:
        return day;
    case Cycle::Weekly:
        for (int i = 0; i < 7; ++i)
            if (dayHolds(day - i))
                return day - i;
        return std::nullopt;
    case Cycle::Monthly: {
        const QDate date = dateOf(day);
        for (int i = 0; i <= 12; ++i) {
            const QDate month = QDate(date.year(), date.month(), 1).addMonths(-i);
            const QDate candidate(month.year(), month.month(), monthDay_);
            if (candidate.isValid() && candidate.toJulianDay() <= day)
                return candidate.toJulianDay();
        }
        return std::nullopt;
    }
    case Cycle::Yearly:
        return yearlyDay(day, -1);
    case Cycle::Birthday:
        return lunarDay(day, -1);
    case Cycle::OfficialWorkdays:
    case Cycle::OfficialDaysOff:
        for (int i = 0; i < 60; ++i)
            if (dayHolds(day - i))
                return day - i;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint64> TaskSchedule::next(qint64 from) const {
    from = std::max({from, firstSecond_, FirstWallSecond});
    const qint64 last = std::min(lastSecond_, LastWallSecond);
    if (from > last || never_)
        return std::nullopt;
    const qint64 day = floorDiv(from, SecondsPerDay);
    const qint64 second = from - day * SecondsPerDay;
    qint64 at = 0;
    if (firesAllDay(cycle_)) {
        // The times of a day: the task's time and every multiple of the period around it.
        const qint64 base = time_ % period_;
        const qint64 t = second + floorMod(base - second, period_);
        at = t < SecondsPerDay ? day * SecondsPerDay + t : (day + 1) * SecondsPerDay + base;
    } else {
        std::optional<qint64> d = dayFrom(day);
        if (d && *d == day && time_ < second)
            d = dayFrom(day + 1);
        if (!d)
            return std::nullopt;
        at = *d * SecondsPerDay + time_;
    }
    if (at > last)
        return std::nullopt;
    return at;
}

std::optional<qint64> TaskSchedule::previous(qint64 to) const {
    to = std::min({to, lastSecond_, LastWallSecond});
    const qint64 first = std::max(firstSecond_, FirstWallSecond);
    if (to < first || never_)
        return std::nullopt;
    const qint64 day = floorDiv(to, SecondsPerDay);
    const qint64 second = to - day * SecondsPerDay;
    qint64 at = 0;
    if (firesAllDay(cycle_)) {
        const qint64 base = time_ % period_;
        if (second >= base)
            at = day * SecondsPerDay + second - floorMod(second - base, period_);
        else
            at = (day - 1) * SecondsPerDay + base + (SecondsPerDay - 1 - base) / period_ * period_;
    } else {
        std::optional<qint64> d = dayUntil(day);
        if (d && *d == day && time_ > second)
            d = dayUntil(day - 1);
        if (!d)
            return std::nullopt;
        at = *d * SecondsPerDay + time_;
    }
    if (at < first)
        return std::nullopt;
    return at;
}

std::optional<qint64> TaskSchedule::firstWithin(qint64 from, qint64 to) const {
    if (from > to)
        return std::nullopt;
    const std::optional<qint64> at = next(from);
    return at && *at <= to ? at : std::nullopt;
}

std::optional<qint64> TaskSchedule::lastWithin(qint64 from, qint64 to) const {
    if (from > to)
        return std::nullopt;
    const std::optional<qint64> at = previous(to);
    return at && *at >= from ? at : std::nullopt;
}

bool TaskSchedule::occursOn(const QDate& day) const {
    if (!day.isValid())
        return false;
    const qint64 start = day.toJulianDay() * SecondsPerDay;
    return firstWithin(start, start + SecondsPerDay - 1).has_value();
}

std::optional<QDateTime> TaskSchedule::next(const QDateTime& from) const {
    if (!from.isValid())
        return std::nullopt;
    const std::optional<qint64> at = next(wallSecond(from));
    return at ? std::optional(fromWallSecond(*at)) : std::nullopt;
}

std::vector<QDateTime> TaskSchedule::between(const QDateTime& from, const QDateTime& to,
                                             std::size_t limit) const {
    std::vector<QDateTime> out;
    if (!from.isValid() || !to.isValid())
        return out;
    const qint64 end = wallSecond(to);
    for (std::optional<qint64> at = next(wallSecond(from)); at && *at <= end && out.size() < limit;
         at = next(*at + 1))
        out.push_back(fromWallSecond(*at));
    return out;
}

std::optional<qint64> owedSince(const std::function<QString(const QString& field)>& field) {
    if (const std::optional<double> changed = parseNumber(field(FieldChangeTime)))
        return floorDiv(serialMs(*changed), 1000);
    // "YYYYMMDDHHMMSS" and the milliseconds, digits only.
    const QString guid = field(FieldGuid);
    if (guid.size() < 16 || guid.size() > 17)
        return std::nullopt;
    for (QChar c : guid)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const auto digits = [&guid](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i)
            value = value * 10 + (guid.at(i).unicode() - '0');
        return value;
    };
    const QDate date(digits(0, 4), digits(4, 2), digits(6, 2));
    const int hour = digits(8, 2), minute = digits(10, 2), second = digits(12, 2);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return date.toJulianDay() * SecondsPerDay + hour * 3600 + minute * 60 + second;
}

} // namespace velmora
