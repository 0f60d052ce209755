// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Occurrences.h"
#include "core/TaskFields.h"

#include <QString>

namespace velmora {

// What a task does beside its rule, read with it (TaskSchedule::read of a task element), so that
// the monitor's day table and the manager's list agree on a task that cannot do it: a power
// task's action (its Content, a whole number) and a birthday's year of birth (characters 7–10 of
// its CycleSet). Each throws TaskFieldError naming the field that does not convert.
int powerActionOf(const TaskSchedule::FieldReader& field);
int birthYearOf(const TaskSchedule::FieldReader& field);

} // namespace velmora
