// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/schedule/Dispatcher.h"

#include "core/Occurrences.h"

#include <algorithm>

namespace velmora {
qint64 DueRows::wallSecond(const QDate& date, const QTime& time) {
    return velmora::wallSecond(date, time);
}

QDateTime DueRows::fromWallSecond(qint64 second) {
    return velmora::fromWallSecond(second);
}

bool DueRows::dueAt(const DayRow& row, qint64 second) {
    return dueWithin(row, second, second).has_value();
}

std::optional<std::pair<qint64, qint64>> DueRows::dueWithin(const DayRow& row, qint64 from,
                                                            qint64 to) {
    // A row is due at the task's time on its day; a row of a task that fires all day at each of
    // the task's occurrences on its day and the next.
    const bool allDay = firesAllDay(row.Cycle);
    const qint64 dayStart = row.Date.toJulianDay() * SecondsPerDay;
    from = std::max(from, dayStart);
    to = std::min(to, dayStart + (allDay ? 2 : 1) * SecondsPerDay - 1);
    if (from > to)
        return std::nullopt;
    if (!allDay) {
        const qint64 moment = wallSecond(row.Date, row.Time);
        if (moment < from || moment > to)
            return std::nullopt;
        return std::pair{moment, moment};
    }
    if (!row.schedule)
        return std::nullopt; // the occurrences of the day come from the task's rule
    const std::optional<qint64> first = row.schedule->firstWithin(from, to);
    if (!first)
        return std::nullopt;
    return std::pair{*first, row.schedule->lastWithin(from, to).value_or(*first)};
}

std::optional<qint64> DueRows::nextDue(const DayTable& table, qint64 from, qint64 to) {
    std::optional<qint64> next;
    for (const DayRow& row : table) {
        if (const auto within = dueWithin(row, from, next ? std::min(to, *next - 1) : to))
            next = within->first;
    }
    return next;
}

namespace {

// What names a row across schedule builds.
QString rowKey(const DayRow& row) {
    return row.GUID + QLatin1Char('\n') + QString::number(int(row.Type)) + QLatin1Char('\n') +
           QString::number(int(row.Cycle)) + QLatin1Char('\n') + row.Title + QLatin1Char('\n') +
           QString::number(row.ID);
}

} // namespace

void DueRows::startAt(qint64 second, std::optional<qint64> monotonicMs) {
    last_ = second - 1;
    lastMonotonic_ = monotonicMs;
}

void DueRows::cover(qint64 second, std::optional<qint64> monotonicMs) {
    if (last_ && *last_ < second)
        return; // that second is still to be examined
    last_ = second - 1;
    lastMonotonic_ = monotonicMs;
}

DueRows::Run DueRows::run(const DayTable& table, const QDateTime& now,
                          std::optional<qint64> monotonicMs) {
    Run run;
    run.to = wallSecond(now);
    if (last_ && *last_ == run.to)
        return run; // this second has been examined already
    if (!last_ || *last_ > run.to) {
        run.clockWentBack = last_.has_value();
        if (run.clockWentBack)
            fired_.clear();
        run.from = run.to;
    } else {
        run.from = *last_ + 1;
        // Awake all along (the running time kept pace with the wall clock): every second is owed.
        const bool awake =
            monotonicMs && lastMonotonic_ &&
            (run.to - *last_) * 1000 - (*monotonicMs - *lastMonotonic_) <= SleepToleranceMs;
        const qint64 earliest = run.to - (LookBackSeconds - 1);
        if (!awake && run.from < earliest) {
            run.skippedSeconds = earliest - run.from;
            run.from = earliest;
        }
    }
    last_ = run.to;
    lastMonotonic_ = monotonicMs;

    // Rows in the order they came due; rows due at the same second in table order.
    std::vector<std::pair<qint64, int>> due;
    for (int i = 0; i < int(table.size()); ++i) {
        const DayRow& row = table[std::size_t(i)];
        const auto within = dueWithin(row, run.from, run.to);
        if (!within)
            continue;
        const auto fired = std::pair{within->second, rowKey(row)};
        if (!fired_.insert(fired).second)
            continue; // it fired at that second before the second was examined again
        due.emplace_back(within->first, i);
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [second, i] : due)
        run.rows.push_back(i);
    // Seconds before this run's last one are never examined again, but by a clock set back.
    fired_.erase(fired_.begin(), fired_.lower_bound(std::pair{run.to, QString()}));
    return run;
}

} // namespace velmora
