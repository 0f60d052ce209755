#pragma once

#include "core/NewTask.h"
#include "core/TaskRecord.h"
#include "core/TaskStore.h" // addTask

#include <QString>
#include <optional>
#include <vector>

namespace velmora {

class Clock;

// What the window does to the task file, over the shared task library: read a stored task back
// into the form the user edits, and add, replace, switch or remove a task under the file's lock.

// The stored task as the user edits it; nothing when the task is of no kind the window edits.
std::optional<NewTask> taskFromRecord(const TaskRecord& record);

// Whether two readings of a task say the same: the same element and the same non-empty fields
// in the same order.
bool sameTask(const TaskRecord& a, const TaskRecord& b);

// A change that the window could not make because the task changed or went meanwhile.
struct TaskConflict {
    enum Kind { Changed, Vanished } kind;
};

// Replaces the task with that GUID by `task`, keeping every element and field the window does not
// write and the task's place in the file. `expected` is the task as the dialog read it: when the
// file holds something else now, throws TaskConflict (Changed), and when the task is gone,
// TaskConflict (Vanished); pass nothing to overwrite what is there. A task that was off stays
// off; any other becomes active again.
void replaceTask(const QString& path, const QString& guid, const NewTask& task,
                 const std::optional<TaskRecord>& expected);

// State "1" (on) or "0" (off); throws TaskConflict (Vanished) for an unknown GUID.
void setTaskEnabled(const QString& path, const QString& guid, bool enabled);
// Removes the task; throws TaskConflict (Vanished) for an unknown GUID.
void removeTask(const QString& path, const QString& guid);

// Every task of the file; an empty list when there is no file; throws Error when it does not read.
std::vector<TaskRecord> loadTasks(const QString& path);

} // namespace velmora
