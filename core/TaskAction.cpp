// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/TaskAction.h"

namespace velmora {

int powerActionOf(const TaskSchedule::FieldReader& field) {
    const QString action = field(QStringLiteral("Content"));
    const std::optional<int> value = parseTaskInteger(action);
    if (!value)
        throw TaskFieldError{QStringLiteral("Content"), action,
                             QStringLiteral("关机任务的动作应为整数")};
    return *value;
}

int birthYearOf(const TaskSchedule::FieldReader& field) {
    const QString set = field(QStringLiteral("CycleSet"));
    const std::optional<int> year = parseTaskInteger(set.mid(6, 4));
    if (!year)
        throw TaskFieldError{QStringLiteral("CycleSet"), set,
                             QStringLiteral("应为月、日和出生年份（如 03-08-1990）")};
    return *year;
}

std::optional<TaskFieldError> actionFault(const TaskSchedule::FieldReader& field,
                                          const QString& element, Cycle cycle) {
    try {
        if (cycle == Cycle::Birthday)
            birthYearOf(field);
        else if (element == u"Shut")
            powerActionOf(field);
    } catch (const TaskFieldError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace velmora
