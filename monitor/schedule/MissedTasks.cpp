#include "monitor/schedule/MissedTasks.h"

#include "core/DateTimeSerial.h"
#include "core/TaskFile.h"
#include "platform/Error.h"
#include "platform/FileIo.h"

#include <QHash>

namespace velmora {
namespace {

double number(const XmlElement& task, const QString& field) {
    const QString text = task.field(field);
    const std::optional<double> value = parseNumber(text);
    if (!value)
        throw TaskFieldError{field, text};
    return *value;
}

QString timeText(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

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
    const auto handledToday = [&](const QString& guid) { return handled(now.date(), guid); };
    MissedScan scan;
    const QDate today = now.date();
    const double todaySerial = daySerial(today);
    const QString todayText = formatNumber(todaySerial);
    // Times compare as "HH:mm:ss" texts: a task due at the current second has not passed.
    const QString nowText = timeText(now.time());
    const XmlElement root = file.root();
    const int count = root.childCount();
    for (int i = 0; i < count; ++i) {
        const XmlElement task = root.child(i);
        if (task.field(QStringLiteral("State")) != u"1")
            continue;
        const QString cycle = task.field(QStringLiteral("Cycle"));
        const bool once = cycle == u"1";
        if (!once && cycle != u"2" && cycle != u"5" && cycle != u"6" && cycle != u"7" &&
            cycle != u"8")
            continue;
        try {
            const QString guid = task.field(QStringLiteral("GUID"));
            const QString set = task.field(QStringLiteral("CycleSet"));
            // Every field the task's rule uses must convert, whatever the tests then decide.
            double date = 0;
            int every = 0;
            if (once || cycle == u"2" || cycle == u"8")
                date = number(task, QStringLiteral("Date"));
            if (cycle == u"2") {
                const std::optional<int> n = parseTaskInteger(set);
                if (!n || *n == 0)
                    throw TaskFieldError{QStringLiteral("CycleSet"), set};
                every = *n;
            }
            const bool passed = timeText(timeOfDay(number(task, QStringLiteral("Time")))) < nowText;

            bool missed = false;
            QString workDate = todayText;
            if (once) {
                if (passed && date == todaySerial && !handledToday(guid)) {
                    missed = true;
                } else if (date < todaySerial) {
                    missed = !handled(dateFromSerial(date), guid);
                    workDate = task.field(QStringLiteral("Date"));
                }
            } else if (cycle == u"2") {
                missed = wholeDaysBetween(date, todaySerial) % every == 0 && passed &&
                         !handledToday(guid);
            } else if (cycle == u"5") {
                missed = set.contains(weekdayDigit(today)) && passed && !handledToday(guid);
            } else if (cycle == u"6") {
                missed = set.left(2) == twoDigits(today.day()) && passed && !handledToday(guid);
            } else if (cycle == u"7") {
                missed = set.left(2) == twoDigits(today.month()) &&
                         set.mid(3, 2) == twoDigits(today.day()) && passed && !handledToday(guid);
            } else { // countdown end
                missed = passed && date == todaySerial && !handledToday(guid);
            }
            if (!missed)
                continue;
            scan.missed.push_back(
                {i, task.name(), task.field(QStringLiteral("Title")),
                 cycle == u"8" ? QString() : task.field(QStringLiteral("Content")), workDate,
                 task.field(QStringLiteral("Time")), guid, once});
        } catch (const TaskFieldError& error) {
            scan.skipped.push_back({i, task.field(QStringLiteral("Title")),
                                    task.field(QStringLiteral("GUID")), error.field, error.value});
        }
    }
    return scan;
}

} // namespace velmora
