#pragma once

#include "core/TaskFields.h"
#include "core/TaskStore.h" // setTaskStates: the missed one-time tasks are marked through it

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

namespace velmora {

class TaskFile;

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
};

struct MissedScan {
    std::vector<MissedTask> missed;
    std::vector<SkippedTask> skipped; // tasks whose Date, Time or CycleSet does not convert
};

// Goes once through the document as loaded and collects, in document order, the one-time tasks
// whose moment has passed and today's occurrences of repeating tasks whose time of day has
// passed and that `handledToday(guid)` does not mark as handled. Only what a task owed counts: an
// occurrence inside its validity window, and not before the task was created, enabled or changed
// last (owedSince()).
MissedScan findMissedTasks(TaskFile& file, const QDateTime& now,
                           const std::function<bool(const QString& guid)>& handledToday);
// The same, with the handled marks of any day: a one-time task of an earlier day that is still
// active is not listed when its day's mark says it was handled (it rang, but its retirement
// could not be written).
MissedScan
findMissedTasks(TaskFile& file, const QDateTime& now,
                const std::function<bool(const QDate& day, const QString& guid)>& handled);

} // namespace velmora
