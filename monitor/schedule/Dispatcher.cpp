#include "monitor/schedule/Dispatcher.h"

#include "monitor/schedule/TaskFields.h"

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
    if (isRepeating(row)) {
        // Every multiple of the interval before and after the task's time, all day.
        const qint64 period = repeatSeconds(row);
        if (period == 0)
            return false;
        const qint64 distance =
            qAbs(second % SecondsPerDay - row.Time.msecsSinceStartOfDay() / 1000);
        return distance % period == 0;
    }
    return wallSecond(row.Date, row.Time) == second;
}

DueRows::Run DueRows::run(const DayTable& table, const QDateTime& now) {
    Run run;
    run.to = wallSecond(now);
    if (last_ && *last_ == run.to)
        return run; // this second has been examined already
    if (!last_ || *last_ > run.to) {
        run.clockWentBack = last_.has_value();
        run.from = run.to;
    } else {
        run.from = *last_ + 1;
        const qint64 earliest = run.to - (LookBackSeconds - 1);
        if (run.from < earliest) {
            run.skippedSeconds = earliest - run.from;
            run.from = earliest;
        }
    }
    last_ = run.to;

    for (int i = 0; i < int(table.size()); ++i) {
        const DayRow& row = table[std::size_t(i)];
        if (!isRepeating(row)) {
            const qint64 moment = wallSecond(row.Date, row.Time);
            if (moment >= run.from && moment <= run.to)
                run.rows.push_back(i);
            continue;
        }
        for (qint64 s = run.from; s <= run.to; ++s) {
            if (dueAt(row, s)) {
                run.rows.push_back(i);
                break;
            }
        }
    }
    return run;
}

} // namespace velmora
