// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <optional>

namespace velmora {

struct TaskRecord;

// The moment at which the monitor next fires the task, from `from` on (local time, to the
// second; `from`'s own second included), or nothing when it never would: a task that is done,
// missed or off, a one-time task whose second has passed, a validity window that is over, a
// repetition that never comes (weekday digits outside 1 to 7, a 30 February), a field that does
// not convert. The occurrence engine answers it.
std::optional<QDateTime> nextOccurrence(const TaskRecord& task, const QDateTime& from);

} // namespace velmora
