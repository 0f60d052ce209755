// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/NewTask.h"
#include "manager/TaskForm.h"

#include <QDateTime>
#include <optional>

namespace velmora {

// The task form and the task it describes, both ways.

// Fills the inputs from a task; the inputs of other repetitions start from today (its weekday,
// its day, its date).
void fillTaskForm(TaskForm& form, const NewTask& task, const QDateTime& now);
// The task as the inputs describe it; a repetition without a start date starts `today`.
NewTask readTaskForm(const TaskForm& form, const QDate& today);
// The engine's cycle of the repetition chosen.
Cycle formCycle(const TaskForm& form);

// The input that gives a field of the task: where a refusal is marked.
QWidget* fieldFor(const TaskForm& form, TaskField field);

} // namespace velmora
