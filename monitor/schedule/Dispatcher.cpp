#include "monitor/schedule/Dispatcher.h"

#include "core/TaskFields.h"

#include <algorithm>

namespace velmora {
namespace {

constexpr qint64 SecondsPerDay = 86400;

// Seconds of the repeat interval of cycles 3 (hours) and 4 (minutes); 0 when it does not convert.
qint64 repeatSeconds(const DayRow& row) {
    const std::optional<int> n = parseTaskInteger(row.CycleSet);
    if (!n || *n == 0)
        return 0;
    return qint64(*n < 0 ? -*n : *n) * (row.Cycle == u"3" ? 3600 : 60);
}

bool isRepeating(const DayRow& row) {
    return row.Cycle == u"3" || row.Cycle == u"4";
}

} // namespace

qint64 DueRows::wallSecond(const QDate& date, const QTime& time) {
    return date.toJulianDay() * SecondsPerDay + time.msecsSinceStartOfDay() / 1000;
}

QDateTime DueRows::fromWallSecond(qint64 second) {
    return QDateTime(QDate::fromJulianDay(second / SecondsPerDay),
                     QTime::fromMSecsSinceStartOfDay(int(second % SecondsPerDay) * 1000));
}

bool DueRows::dueAt(const DayRow& row, qint64 second) {
    return dueWithin(row, second, second).has_value();
}

std::optional<std::pair<qint64, qint64>> DueRows::dueWithin(const DayRow& row, qint64 from,
                                                            qint64 to) {
    if (from > to)
        return std::nullopt;
    if (!isRepeating(row)) {
        const qint64 moment = wallSecond(row.Date, row.Time);
        if (moment < from || moment > to)
            return std::nullopt;
        return std::pair{moment, moment};
    }
    // Every second of the day that lies a multiple of the interval before or after the task's
    // time, all day.
    const qint64 period = repeatSeconds(row);
    if (period == 0)
        return std::nullopt;
    const qint64 at = row.Time.msecsSinceStartOfDay() / 1000;
    const auto mod = [period](qint64 value) { return ((value % period) + period) % period; };
    std::optional<qint64> first;
    qint64 last = 0;
    for (qint64 day = from / SecondsPerDay; day <= to / SecondsPerDay; ++day) {
        const qint64 start = day * SecondsPerDay;
        const qint64 low = qMax(from, start) - start;
        const qint64 high = qMin(to, start + SecondsPerDay - 1) - start;
        const qint64 earliest = low + mod(at - low);
        if (earliest > high)
            continue;
        if (!first)
            first = start + earliest;
        last = start + high - mod(high - at);
    }
    if (!first)
        return std::nullopt;
    return std::pair{*first, last};
}

namespace {

// What names a row across schedule builds.
QString rowKey(const DayRow& row) {
    return row.GUID + QLatin1Char('\n') + row.Type + QLatin1Char('\n') + row.Cycle +
           QLatin1Char('\n') + row.Title + QLatin1Char('\n') + QString::number(row.ID);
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
