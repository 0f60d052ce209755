// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/NewTask.h"
#include "core/TaskRecord.h"
#include "core/TaskStore.h"

#include <QString>
#include <optional>
#include <vector>

namespace velmora {

// What the window reads of the task file; its changes go through the task file's one write path
// (core/TaskStore: addTask, replaceTask, setTaskEnabled, removeTask), the stored task is read
// back into the form the user edits by decodeTask() (core/NewTask).

// Every task of the file; an empty list when there is no file; throws Error when it does not read.
std::vector<TaskRecord> loadTasks(const QString& path);

// Puts a removed task back, every field as it was, at the end of the file (the list sorts by
// time anyway). Nothing is done when a task with its GUID is there again. Throws Error.
void restoreTask(const QString& path, const TaskRecord& task);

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
