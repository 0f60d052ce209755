// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Cycles.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// The occurrence engine: when a task occurs. Every program asks it, so the day table, the
// dispatcher, missed-task detection, the manager's next occurrence, the alarm page and the
// countdown agree. Answers are computed, never found by walking day after day.
namespace velmora {

class HolidayCalendar;

// Moments as wall-clock seconds: days since the Julian epoch × 86,400 plus the second of the day,
// as the local clock shows them, so every day is 86,400 seconds long.
qint64 wallSecond(const QDate& date, const QTime& time);
inline qint64 wallSecond(const QDateTime& moment) {
    return wallSecond(moment.date(), moment.time());
}
QDateTime fromWallSecond(qint64 second);
inline constexpr qint64 SecondsPerDay = 86400;
// The longest interval of an every-N-days task that can occur twice: the days the engine knows
// run from 0001-01-01 to 9999-12-31.
inline constexpr qint64 MaxDayInterval = 3652058;

// The rule of one task, read once from its fields.
class TaskSchedule {
public:
    using FieldReader = std::function<QString(const QString& field)>;

    // Reads the task's Cycle, Time, Date, CycleSet, StartStopDate, Content and Calendar; the
    // official working days follow the calendar of officialCalendar() at the moment. Throws
    // TaskFieldError naming the first field that the cycle needs and that does not convert or
    // is out of its range (an unknown Cycle, an interval below 1, a day of the month that is not
    // two digits 01 to 31, a month and day that is no day of a leap year, such as 02-30). A rule
    // whose weekday digits name no weekday, or whose Date has a time of day, reads, and never
    // occurs.
    static TaskSchedule read(const FieldReader& field);
    // The same for a task element of that name, which must be of a kind that has the cycle
    // (elementHasCycle()): else the Cycle is the field that does not convert.
    static TaskSchedule read(const FieldReader& field, const QString& element);
    // A task element (its name()) or a task record (its element).
    template <class Task> static TaskSchedule of(const Task& task) {
        const FieldReader field = [&task](const QString& name) { return task.field(name); };
        if constexpr (requires { task.element; })
            return read(field, task.element);
        else
            return read(field, task.name());
    }

    Cycle cycle() const { return cycle_; }
    // The month and day of a yearly task or a birthday (lunar when lunar()), a birthday's days of
    // notice; 0 for the other cycles.
    int month() const { return month_; }
    int dayOfMonth() const { return dayOfMonth_; }
    bool lunar() const { return lunar_; }
    int daysAhead() const { return ahead_; }
    // The time of day of the occurrences (of the first of a day for cycles 3 and 4).
    QTime time() const { return QTime::fromMSecsSinceStartOfDay(int(time_ * 1000)); }

    // The first occurrence at or after `from` (a wall-clock second), or nothing when the task
    // never occurs again; the last one at or before `to`.
    std::optional<qint64> next(qint64 from) const;
    std::optional<qint64> previous(qint64 to) const;
    // The first and the last occurrence in [from, to], when there is one.
    std::optional<qint64> firstWithin(qint64 from, qint64 to) const;
    std::optional<qint64> lastWithin(qint64 from, qint64 to) const;
    // Whether the task occurs on that day at all.
    bool occursOn(const QDate& day) const;

    // The same on date-times (local time, whole seconds).
    std::optional<QDateTime> next(const QDateTime& from) const;
    // Every occurrence in [from, to], at most `limit` of them.
    std::vector<QDateTime> between(const QDateTime& from, const QDateTime& to,
                                   std::size_t limit = 1000) const;

private:
    // The first and the last day (Julian day numbers) at or after / at or before `day` on which
    // the task's day rule holds, the validity window aside.
    std::optional<qint64> dayFrom(qint64 day) const;
    std::optional<qint64> dayUntil(qint64 day) const;
    std::optional<qint64> yearlyDay(qint64 day, int step) const;
    std::optional<qint64> lunarDay(qint64 day, int step) const;
    bool dayHolds(qint64 day) const;

    Cycle cycle_ = Cycle::Once;
    qint64 time_ = 0;   // second of the day
    qint64 period_ = 0; // cycles 3 and 4: seconds between occurrences
    qint64 day_ = 0;    // cycles 1 and 8: the day; cycle 2: the first day
    bool never_ = false;
    int every_ = 1;                                           // cycle 2
    int weekdays_ = 0;                                        // cycle 5: bit d for weekday digit d
    int monthDay_ = 0;                                        // cycle 6
    int month_ = 0;                                           // cycles 7 and 9
    int dayOfMonth_ = 0;                                      // cycles 7 and 9
    bool lunar_ = false;                                      // cycle 9
    int ahead_ = 0;                                           // cycle 9: days of advance notice
    std::shared_ptr<const HolidayCalendar> calendar_;         // cycles 10 and 11
    qint64 firstSecond_ = std::numeric_limits<qint64>::min(); // the validity window
    qint64 lastSecond_ = std::numeric_limits<qint64>::max();
};

// The moment from which a task owes its occurrences: what the manager recorded when it created,
// enabled or changed the task last (ChangeTime), else the creation moment that a GUID of the
// generated form tells. Nothing when neither is known: every occurrence is owed.
std::optional<qint64> owedSince(const std::function<QString(const QString& field)>& field);

} // namespace velmora
