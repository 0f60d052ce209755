// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// Waking the computer from sleep for a task: which moment the hardware clock's wake alarm is set
// to before the machine sleeps, and what the monitor last found out about waking this computer.
namespace velmora {

class SkipMarks;
class TaskFile;
struct TaskRecord;

// The computer wakes this long before the task's second, so that the monitor runs again when
// it comes.
inline constexpr qint64 WakeMarginSeconds = 60;
// A wake alarm lies at least this far after the moment the sleep begins: one that passes while
// the machine is still going to sleep would wake nothing.
inline constexpr qint64 WakeMinimumLeadSeconds = 10;
// And at most this far ahead (the wake alarm helper refuses more).
inline constexpr qint64 WakeHorizonSeconds = 365 * 86400;

// Whether the task asks to wake the computer: an alarm, countdown or birthday whose Wake is "1".
// (Whether it is active and occurs again is the occurrence engine's to say.)
bool wakesComputer(const TaskRecord& task);

// The moment, in seconds since the epoch, for the wake alarm of a sleep that begins at `now`:
// the earliest next occurrence of a waking task from `now` on, less WakeMarginSeconds, but no
// sooner than WakeMinimumLeadSeconds after `now`. Nothing when no waking task occurs again, or
// the moment lies beyond WakeHorizonSeconds. With `marks`, a skipped occurrence wakes nothing
// and the task wakes for the one after it.
std::optional<qint64> wakeTime(const std::vector<TaskRecord>& tasks, const QDateTime& now,
                               SkipMarks* marks = nullptr);
// The same over every task of a loaded task file, read one at a time: no copy of them all is
// held.
std::optional<qint64> wakeTime(TaskFile& file, const QDateTime& now, SkipMarks* marks = nullptr);

// ---- what the monitor found out, for the manager ----
//
// The monitor records the outcome of its last attempt to set the wake alarm in a small file of
// the user's runtime folder ($XDG_RUNTIME_DIR, else the program folder): nothing in it when it
// worked, else the reason in the user's words. The manager shows that reason beside the flag.

QString wakeStatusPath();
// Records the outcome: an empty problem means the wake alarm was set. Failures to write are
// ignored: the record is a courtesy to the manager, not data.
void recordWakeProblem(const QString& problem);
// The problem recorded last, or nothing when none was recorded or the last attempt worked.
std::optional<QString> recordedWakeProblem();

} // namespace velmora
