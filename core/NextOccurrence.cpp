// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/NextOccurrence.h"

#include "core/Occurrences.h"
#include "core/TaskFields.h"
#include "core/TaskNames.h"
#include "core/TaskRecord.h"

namespace velmora {

std::optional<QDateTime> nextOccurrence(const TaskRecord& task, const QDateTime& from) {
    if (task.field(FieldState) != StateActive || !from.isValid())
        return std::nullopt;
    try {
        return TaskSchedule::of(task).next(from);
    } catch (const TaskFieldError&) {
        // A field that does not convert: the monitor builds no row for the task.
        return std::nullopt;
    }
}

} // namespace velmora
