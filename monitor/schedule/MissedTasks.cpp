#include "monitor/schedule/MissedTasks.h"

#include "core/DateTimeSerial.h"
#include "core/Occurrences.h"
#include "core/TaskFile.h"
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
    MissedScan scan;
    findMissedTasks(file, now, handled, 0, std::numeric_limits<int>::max(), scan);
    return scan;
}

MissedTaskScan::MissedTaskScan(QDateTime now, Handled handled)
    : now_(std::move(now)), handled_(std::move(handled)) {}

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
    findMissedTasks(file, now_, handled_, next_, end, result_);
    next_ = end;
    done_ = next_ >= count;
    return done_;
}

void findMissedTasks(TaskFile& file, const QDateTime& now,
                     const std::function<bool(const QDate& day, const QString& guid)>& handled,
                     int begin, int end, MissedScan& scan) {
    const auto handledToday = [&](const QString& guid) { return handled(now.date(), guid); };
    const QDate today = now.date();
    const QString todayText = formatNumber(daySerial(today));
    const qint64 todayStart = today.toJulianDay() * SecondsPerDay;
    // A task due at the current second has not passed.
    const qint64 lastPassed = wallSecond(now) - 1;
    const XmlElement root = file.root();
    const int count = std::min(end, root.childCount());
    for (int i = std::max(begin, 0); i < count; ++i) {
        const XmlElement task = root.child(i);
        if (task.field(QStringLiteral("State")) != u"1")
            continue;
        const std::optional<Cycle> cycle = cycleOf(task.field(QStringLiteral("Cycle")));
        if (!cycle || !canBeMissed(*cycle))
            continue;
        try {
            const auto field = [&task](const QString& name) { return task.field(name); };
            const TaskSchedule schedule = TaskSchedule::read(field);
            const QString guid = task.field(QStringLiteral("GUID"));
            // Only what the task owed: nothing before it was created, enabled or changed last.
            const std::optional<qint64> since = owedSince(field);
            const auto owed = [&](qint64 at) { return !since || at >= *since; };
            const bool once = *cycle == Cycle::Once;

            bool missed = false;
            QString workDate = todayText;
            if (once || *cycle == Cycle::CountDownEnd) {
                // Its one occurrence, if it has one at all.
                const std::optional<qint64> at = schedule.next(0);
                if (!at || !owed(*at))
                    continue;
                if (*at >= todayStart) {
                    missed = *at <= lastPassed && !handledToday(guid);
                } else if (once) {
                    // An earlier day's task, whatever its time: listed with its own date unless
                    // that day's mark says it rang.
                    missed = !handled(QDate::fromJulianDay(*at / SecondsPerDay), guid);
                    workDate = task.field(QStringLiteral("Date"));
                }
            } else {
                // Today's occurrence, inside the validity window, once its time has passed.
                const std::optional<qint64> at = schedule.lastWithin(todayStart, lastPassed);
                missed = at && owed(*at) && !handledToday(guid);
            }
            if (!missed)
                continue;
            scan.missed.push_back(
                {i, task.name(), task.field(QStringLiteral("Title")),
                 *cycle == Cycle::CountDownEnd ? QString() : task.field(QStringLiteral("Content")),
                 workDate, task.field(QStringLiteral("Time")), guid, once});
        } catch (const TaskFieldError& error) {
            scan.skipped.push_back({i, task.field(QStringLiteral("Title")),
                                    task.field(QStringLiteral("GUID")), error.field, error.value});
        }
    }
}

} // namespace velmora
