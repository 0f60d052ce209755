// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/NewTask.h"
#include "core/TaskRecord.h"
#include "core/TaskStore.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class Clock;

// What the window reads of the task file; its changes go through the task file's one write path
// (core/TaskStore: addTask, replaceTask, setTaskEnabled, removeTask), the stored task is read
// back into the form the user edits by decodeTask() (core/NewTask).

// Every task of the file; an empty list when there is no file; throws Error when it does not read.
std::vector<TaskRecord> loadTasks(const QString& path);

// Puts a removed task back, every field as it was, at the end of the file (the list sorts by
// time anyway). Nothing is done when a task with its GUID is there again. Throws Error.
void restoreTask(const QString& path, const TaskRecord& task);

// The task a task dialog opens with: a new one starts at the next full hour (in the morning
// when that falls in the night) and wakes the computer and fades its ring in as the settings
// beside the task file say; a stored one (`record`) as it is, a copy of it titled "… 副本".
NewTask startingTask(const QString& path, const QDateTime& now,
                     const std::optional<TaskRecord>& record, bool duplicate);

// What saving a task from the task dialog came to.
struct TaskSaved {
    bool saved = false;
    QString guid;  // the saved task's GUID
    QString error; // why it was not saved; empty when the user chose not to
};

// Adds `task`, or with `editing` writes it over the stored task `guid`, which the dialog read as
// `original`. When that task was changed or removed meanwhile, `ask` is asked whether to
// overwrite it or to keep the edit as a new task; it is asked nothing else.
TaskSaved saveTask(const QString& path, bool editing, const QString& guid, const NewTask& task,
                   const std::optional<TaskRecord>& original, const Clock& clock,
                   const std::function<bool(const QString& question)>& ask);

// The stored task that an open dialog edits, as the task file holds it now.
enum class StoredTask { Same, Changed, Vanished, Unknown /* the file does not read */ };
StoredTask storedTaskNow(const QString& path, const QString& guid, const TaskRecord& original);

} // namespace velmora

namespace velmora {

// A task the user was editing when the manager had to close (the monitor's or the updater's
// request), kept beside the task file until the next start offers it back.
struct TaskDraft {
    int mode = 0; // the dialog's mode (create, edit, duplicate)
    NewTask task; // as the fields described it
    // The stored task the edit started from, to tell a change made meanwhile.
    std::optional<TaskRecord> original;
};

// "Date.xml" -> "Date.xml.draft" beside it.
QString taskDraftPath(const QString& taskFilePath);
// Writes the draft atomically; throws Error naming the file when it cannot.
void writeTaskDraft(const QString& path, const TaskDraft& draft);
// The draft at `path`, or nothing when there is none or it does not read.
std::optional<TaskDraft> readTaskDraft(const QString& path);

} // namespace velmora
