// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/schedule/MissedTasks.h"

#include "core/DateTimeSerial.h"
#include "core/Occurrences.h"
#include "core/TaskFile.h"
#include "core/TaskNames.h"
#include "platform/Error.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace velmora {
MissedScan findMissedTasks(TaskFile& file, const QDateTime& now,
                           const std::function<bool(const QString& guid)>& handledToday) {
    const QDate today = now.date();
    return findMissedTasks(file, now, [&](const QDate& day, const QString& guid) {
        return day == today && handledToday(guid);
    });
}

MissedScan
findMissedTasks(TaskFile& file, const QDateTime& now,
                const std::function<bool(const QDate& day, const QString& guid)>& handled) {
    return findMissedTasks(file, now, std::nullopt, handled);
}

MissedScan
findMissedTasks(TaskFile& file, const QDateTime& now, const std::optional<QDateTime>& lastRan,
                const std::function<bool(const QDate& day, const QString& guid)>& handled) {
    MissedScan scan;
    findMissedTasks(file, now, lastRan, handled, 0, std::numeric_limits<int>::max(), scan);
    sortMissedTasks(scan);
    return scan;
}

void sortMissedTasks(MissedScan& scan) {
    std::stable_sort(scan.missed.begin(), scan.missed.end(),
                     [](const MissedTask& a, const MissedTask& b) { return a.at < b.at; });
}

MissedTaskScan::MissedTaskScan(QDateTime now, std::optional<QDateTime> lastRan, Handled handled)
    : now_(std::move(now)), lastRan_(std::move(lastRan)), handled_(std::move(handled)) {}

bool MissedTaskScan::step(TaskFile& file, int tasks) {
    if (done_)
        return true;
    if (root_.isNull()) { // the first step, or the document changed: from the start
        root_ = file.root();
        next_ = 0;
        result_ = {};
    }
    const int count = root_.isNull() ? 0 : root_.childCount();
    const int end = next_ + std::min(tasks, count - next_);
    findMissedTasks(file, now_, lastRan_, handled_, next_, end, result_);
    next_ = end;
    done_ = next_ >= count;
    if (done_)
        sortMissedTasks(result_);
    return done_;
}

void findMissedTasks(TaskFile& file, const QDateTime& now, const std::optional<QDateTime>& lastRan,
                     const std::function<bool(const QDate& day, const QString& guid)>& handled,
                     int begin, int end, MissedScan& scan) {
    const QDate today = now.date();
    const qint64 todayStart = today.toJulianDay() * SecondsPerDay;
    // A task due at the current second has not passed.
    const qint64 lastPassed = wallSecond(now) - 1;
    // Since the monitor last ran, and at least since today began: today's occurrences are listed
    // again at every start until they are acknowledged. A record from the future (the clock was
    // set back) gives today only.
    qint64 windowStart = todayStart;
    if (lastRan && lastRan->isValid())
        windowStart = std::min(windowStart, wallSecond(*lastRan));
    windowStart =
        std::max(windowStart, lastPassed + 1 - qint64(MissedLookBackDays) * SecondsPerDay);
    // Occurrences of every kind that can be missed come at most once a day.
    constexpr std::size_t MostOccurrences = MissedLookBackDays + 2;

    const auto dayOf = [](qint64 second) { return QDate::fromJulianDay(second / SecondsPerDay); };
    const XmlElement root = file.root();
    const int count = std::min(end, root.childCount());
    for (int i = std::max(begin, 0); i < count; ++i) {
        const XmlElement task = root.child(i);
        if (task.field(FieldState) != StateActive)
            continue;
        try {
            const TaskSchedule schedule = TaskSchedule::of(task);
            const Cycle cycle = schedule.cycle();
            if (!canBeMissed(cycle))
                continue;
            const auto field = [&task](const QString& name) { return task.field(name); };
            const QString guid = task.field(FieldGuid);
            // Only what the task owed: nothing before it was created, enabled or changed last.
            const qint64 owedFrom = owedSince(field).value_or(std::numeric_limits<qint64>::min());
            const bool once = cycle == Cycle::Once;

            std::optional<qint64> latest;
            int times = 0;
            QString workDate;
            if (!repeats(cycle)) {
                // Its one occurrence, if it has one at all.
                const std::optional<qint64> at = schedule.next(0);
                if (!at || *at < owedFrom || *at > lastPassed)
                    continue;
                if (once && *at < todayStart) {
                    // An earlier day's one-time task, whatever its time and however long ago (it
                    // is listed once, then retired): listed with its own date unless that day's
                    // mark says it rang.
                    if (handled(dayOf(*at), guid))
                        continue;
                    workDate = task.field(FieldDate);
                } else if (*at < windowStart || handled(dayOf(*at), guid)) {
                    continue;
                }
                latest = *at;
                times = 1;
            } else {
                // Every occurrence since the window began, inside the validity window, whose day
                // has no handled mark.
                const qint64 from = std::max(windowStart, owedFrom);
                if (from > lastPassed)
                    continue;
                for (const QDateTime& moment : schedule.between(
                         fromWallSecond(from), fromWallSecond(lastPassed), MostOccurrences)) {
                    if (handled(moment.date(), guid))
                        continue;
                    latest = wallSecond(moment);
                    ++times;
                }
            }
            if (!latest)
                continue;
            if (workDate.isEmpty())
                workDate = formatNumber(daySerial(dayOf(*latest)));
            scan.missed.push_back(
                {i, task.name(), task.field(FieldTitle),
                 cycle == Cycle::CountDownEnd ? QString() : task.field(FieldContent), workDate,
                 task.field(FieldTime), guid, once, *latest, times,
                 *latest < todayStart ? dayOf(*latest) : QDate()});
        } catch (const TaskFieldError&) {
            // The schedule build, which reads every active task, names it.
        }
    }
}

} // namespace velmora
