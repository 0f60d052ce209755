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

} // namespace velmora
