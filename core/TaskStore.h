// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/TaskNames.h"
#include "platform/FileIo.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace velmora {

class TaskFile;
struct NewTask;
struct TaskRecord;

// The one write path of the task file. Every change, the monitor's and the manager's, goes
// through changeTaskFile(): one writer at a time takes the lock beside the file, reads the file
// afresh, lets `change` work on it and saves it atomically; the lock is held for that alone.
//
// The lock: an exclusive flock on taskFileLockPath(path), waited for at most `wait`. A writer
// that cannot get it in time, or a file that does not read, changes nothing and throws Error
// naming the file and the fault: a file that could not be parsed is never written over. An
// exception thrown by `change` leaves the file as it was.
//
// `change` may return bool, whether it changed anything: when it did not, nothing is saved. A
// change that returns nothing always counts as a change. changeTaskFile() returns whether it
// saved the file.
using TaskFileChange = std::function<bool(TaskFile&)>;

// How long the manager waits for the lock; the monitor waits FileWriteLock::DefaultTimeout.
inline constexpr std::chrono::milliseconds ManagerLockWait{5000};

namespace detail {
bool changeTaskFile(TaskFile& file, const TaskFileChange& change, std::chrono::milliseconds wait);
bool changeTaskFile(const QString& path, bool createMissing, const TaskFileChange& change,
                    std::chrono::milliseconds wait);

template <typename Change> TaskFileChange taskFileChange(Change& change) {
    if constexpr (std::is_void_v<std::invoke_result_t<Change&, TaskFile&>>)
        return [&change](TaskFile& file) {
            change(file);
            return true;
        };
    else
        return [&change](TaskFile& file) { return bool(change(file)); };
}
} // namespace detail

// A change of a document that its owner keeps (the monitor's, bound to the task file): `file`
// is loaded afresh under the lock, so afterwards it holds the file as saved (or, when the file
// did not read, nothing).
template <typename Change>
bool changeTaskFile(TaskFile& file, Change&& change,
                    std::chrono::milliseconds wait = FileWriteLock::DefaultTimeout) {
    return detail::changeTaskFile(file, detail::taskFileChange(change), wait);
}

// A change of the task file at `path`, read into a document of its own. A file that is missing
// is created (root "Data", UTF-8) when `createMissing` is set; should its creation be cut short,
// the change fail or change nothing, the new file goes again.
template <typename Change>
bool changeTaskFile(const QString& path, bool createMissing, Change&& change,
                    std::chrono::milliseconds wait = ManagerLockWait) {
    return detail::changeTaskFile(path, createMissing, detail::taskFileChange(change), wait);
}

// ---- the monitor's changes ----

// Names a task across a reload: by its position while the task there still has its GUID, else
// by its GUID.
struct TaskRef {
    QString guid;
    int id = 0;
};

// Sets the State of each task named (a one-time task retired as "3" when it fired, "4" when it
// was missed) through changeTaskFile(), the file saved once. A task is found at its position
// while the GUID there still matches (so a copy sharing its GUID is left alone), else, the file
// having moved, as the first task with its GUID. Returns how many of them were still in the
// file; nothing is saved when none was. Throws Error (nothing is changed then).
int setTaskStates(TaskFile& file, const std::vector<TaskRef>& tasks, const QString& state,
                  std::chrono::milliseconds wait = FileWriteLock::DefaultTimeout);

// Why a one-time task is kept as missed although its moment came: the child element that holds
// the reason, in the user's words.
inline constexpr TaskName MissReasonField = FieldMissReason;

// A one-time task whose action could not be carried out (a file that nothing opened): it is not
// done, so it is kept as missed (State "4") with the reason in its MissReason, through
// changeTaskFile(). Found as setTaskStates() finds it; returns whether it was still in the file.
// Throws Error (nothing is changed then).
bool keepTaskMissed(TaskFile& file, const TaskRef& task, const QString& reason,
                    std::chrono::milliseconds wait = FileWriteLock::DefaultTimeout);

// ---- the manager's changes ----
//
// Each throws Error when the lock cannot be had or the file cannot be read or written. Whenever
// the manager writes a task's schedule (adding, editing, enabling it) it records the moment of
// that change in the task's ChangeTime (a date-time serial): the task owes its occurrences from
// then on.

// A change that the manager could not make because the task changed or went meanwhile.
struct TaskConflict {
    enum Kind { Changed, Vanished } kind;
};

// Appends a new task under a fresh GUID (the monitor's form, a later millisecond when the one of
// `now` is taken in the file), creating a missing file, and returns the GUID.
QString addTask(const QString& path, const NewTask& task, const QDateTime& now);

// Replaces the task with that GUID by `task`, keeping every element and field the manager does
// not write and the task's place in the file. `expected` is the task as the editor read it: when
// the file holds something else now, throws TaskConflict (Changed), and when the task is gone,
// TaskConflict (Vanished); pass nothing to overwrite what is there. A task that was off stays
// off; any other becomes active again.
void replaceTask(const QString& path, const QString& guid, const NewTask& task,
                 const std::optional<TaskRecord>& expected, const QDateTime& now);

// State "1" (on) or "0" (off) for the first task with that GUID; throws TaskConflict (Vanished)
// when there is none. Enabling records `now` as its ChangeTime. A task already in that state is
// left as it is.
void setTaskEnabled(const QString& path, const QString& guid, bool enabled, const QDateTime& now);

// Removes the first task with that GUID; throws TaskConflict (Vanished) when there is none.
void removeTask(const QString& path, const QString& guid);

// The lock file beside a task file: "Date.xml" -> "Date.xml.lock" in the same folder, the folder
// where the file really lies when "Date.xml" is a symbolic link.
QString taskFileLockPath(const QString& taskFilePath);

// The text of a new, empty task file.
QByteArray emptyTaskFile();

} // namespace velmora
