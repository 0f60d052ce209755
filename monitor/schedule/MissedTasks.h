// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/TaskFields.h"
#include "core/TaskFile.h"
#include "core/TaskStore.h" // setTaskStates: the missed one-time tasks are marked through it

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

// A task whose time passed while the monitor was not running.
struct MissedTask {
    int id = 0;   // position among the root's children when found
    QString type; // the task element's name
    QString title;
    QString content;  // empty for a countdown
    QString workDate; // the day it was due, as a serial in the task file's text form
    QString workTime; // the task's Time text
    QString guid;
    bool retire = false; // a one-time task: its State becomes "4"
    qint64 at = 0;       // the (latest) occurrence owed, as a wall-clock second
    int times = 1;       // how many occurrences of the task were owed and not handled
    // The day the occurrence fell on when that was before the day of the scan: acknowledging it
    // marks that day, so that today's own occurrence is still owed.
    QDate earlierDay;
};

// A task with a fault is left out: the schedule build names it.
struct MissedScan {
    std::vector<MissedTask> missed;
};

// How far back the occurrences of repeating tasks and countdowns are looked for, in days.
inline constexpr int MissedLookBackDays = 31;

// Goes once through the document as loaded and collects the one-time tasks whose moment has
// passed and the occurrences of repeating tasks and countdowns that passed since the monitor last
// ran (`lastRan`, and at least since today began; at most MissedLookBackDays back) and that
// `handled(day, guid)` does not mark as handled on their day. Only what a task owed counts: an
// occurrence inside its validity window, and not before the task was created, enabled or changed
// last (owedSince()). A task gives one row, with its latest owed occurrence and how many there
// were; the rows come in the order of those occurrences. A one-time task of an earlier day that is
// still active is not listed when its day's mark says it was handled (it rang, but its retirement
// could not be written).
MissedScan
findMissedTasks(TaskFile& file, const QDateTime& now, const std::optional<QDateTime>& lastRan,
                const std::function<bool(const QDate& day, const QString& guid)>& handled);
// The same since today began.
MissedScan
findMissedTasks(TaskFile& file, const QDateTime& now,
                const std::function<bool(const QDate& day, const QString& guid)>& handled);
MissedScan findMissedTasks(TaskFile& file, const QDateTime& now,
                           const std::function<bool(const QString& guid)>& handledToday);
// The same over the tasks at positions [begin, end) alone, added to `into` in document order.
void findMissedTasks(TaskFile& file, const QDateTime& now, const std::optional<QDateTime>& lastRan,
                     const std::function<bool(const QDate& day, const QString& guid)>& handled,
                     int begin, int end, MissedScan& into);
// The rows of a scan in the order they fell due; tasks of the same moment in document order.
void sortMissedTasks(MissedScan& scan);

// Missed-task detection in steps of a few thousand tasks, so that the event loop (the
// dispatcher's due alarms, the bus) runs between them however large the file. A document that
// was reloaded or changed since the last step is examined again from its first task.
class MissedTaskScan {
public:
    using Handled = std::function<bool(const QDate& day, const QString& guid)>;
    MissedTaskScan(QDateTime now, std::optional<QDateTime> lastRan, Handled handled);

    // Examines up to `tasks` more tasks; true once every task of the document is examined.
    bool step(TaskFile& file, int tasks);
    bool done() const { return done_; }
    // The moment the scan covers: what fell due before its second.
    const QDateTime& now() const { return now_; }
    // As findMissedTasks() gives it, once done().
    MissedScan& result() { return result_; }

private:
    QDateTime now_;
    std::optional<QDateTime> lastRan_;
    Handled handled_;
    XmlElement root_; // null once the document changes
    int next_ = 0;
    bool done_ = false;
    MissedScan result_;
};

} // namespace velmora
