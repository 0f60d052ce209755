// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/TaskAction.h"

#include "core/TaskNames.h"

namespace velmora {

int powerActionOf(const TaskSchedule::FieldReader& field) {
    const QString action = field(FieldContent);
    const std::optional<int> value = parseTaskInteger(action);
    if (!value)
        throw TaskFieldError{FieldContent, action, QStringLiteral("关机任务的动作应为整数")};
    return *value;
}

int birthYearOf(const TaskSchedule::FieldReader& field) {
    const QString set = field(FieldCycleSet);
    const std::optional<int> year = parseTaskInteger(set.mid(6, 4));
    if (!year)
        throw TaskFieldError{FieldCycleSet, set,
                             QStringLiteral("应为月、日和出生年份（如 03-08-1990）")};
    return *year;
}

} // namespace velmora
