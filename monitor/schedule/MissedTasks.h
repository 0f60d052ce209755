#pragma once

#include "core/TaskFields.h"
#include "core/TaskFile.h"
#include "core/TaskStore.h" // setTaskStates: the missed one-time tasks are marked through it

#include <QDateTime>
#include <QString>
#include <functional>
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
// The same over the tasks at positions [begin, end) alone, added to `into`.
void findMissedTasks(TaskFile& file, const QDateTime& now,
                     const std::function<bool(const QDate& day, const QString& guid)>& handled,
                     int begin, int end, MissedScan& into);

// Missed-task detection in steps of a few thousand tasks, so that the event loop (the
// dispatcher's due alarms, the bus) runs between them however large the file. A document that
// was reloaded or changed since the last step is examined again from its first task.
class MissedTaskScan {
public:
    using Handled = std::function<bool(const QDate& day, const QString& guid)>;
    MissedTaskScan(QDateTime now, Handled handled);

    // Examines up to `tasks` more tasks; true once every task of the document is examined.
    bool step(TaskFile& file, int tasks);
    bool done() const { return done_; }
    // The moment the scan covers: what fell due before its second.
    const QDateTime& now() const { return now_; }
    // In document order, once done().
    MissedScan& result() { return result_; }

private:
    QDateTime now_;
    Handled handled_;
    XmlElement root_; // null once the document changes
    int next_ = 0;
    bool done_ = false;
    MissedScan result_;
};

} // namespace velmora
