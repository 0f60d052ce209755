// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Cycles.h"

#include "core/TaskNames.h"

namespace velmora {

// Compares the whole text with each code in the table, through a view that copies nothing: "10"
// gives OfficialWorkdays, "010" gives nothing.
std::optional<Cycle> cycleOf(const QString& code) {
    for (const CycleDescription& d : Cycles)
        if (code == QStringView(d.code.data(), qsizetype(d.code.size())))
            return d.cycle;
    return std::nullopt;
}

// The cycle must be a declared enumerator, since describe() uses its number as a table index.
QString cycleCode(Cycle cycle) {
    const std::u16string_view code = describe(cycle).code;
    return QString::fromUtf16(code.data(), qsizetype(code.size()));
}

QString cycleName(Cycle cycle) {
    const std::u16string_view name = describe(cycle).name;
    return QString::fromUtf16(name.data(), qsizetype(name.size()));
}

// Cycles without an option are passed over; otherwise an empty text would match Once, the first
// entry.
std::optional<Cycle> cycleOfOption(const QString& option) {
    for (const CycleDescription& d : Cycles)
        if (!d.option.empty() &&
            option == QLatin1String(d.option.data(), qsizetype(d.option.size())))
            return d.cycle;
    return std::nullopt;
}

// Element names are compared exactly, including case; for Birthday, whose entry says Any, the name
// is not looked at.
bool elementHasCycle(const QString& element, Cycle cycle) {
    switch (describe(cycle).elements) {
    case CycleElements::Ordinary:
        return element == ElementAlarm || element == ElementOpen || element == ElementShut;
    case CycleElements::CountDown:
        return element == ElementCountDown;
    case CycleElements::Any:
        return true;
    }
    return false;
}

} // namespace velmora
