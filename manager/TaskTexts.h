// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/NewTask.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace velmora {

struct TaskRecord;

// The words the manager's window and its command line show for a task. (The command line's
// --json keeps the names taskTypeName() and taskStateName() give, which scripts read.)

// "闹钟", "打开", "关机", "倒计时", "生日" for the type names of taskTypeName(); any other
// element's name as it is.
QString taskTypeText(const QString& typeName);
// "启用", "已完成", "已错过", "已停用" for the state names of taskStateName(), "有误" for "faulty".
QString taskStateText(const QString& stateName);
// The state the user sees: taskStateName(), except that a countdown whose end has passed is
// "done" (the monitor marks the day it rang, not the task) and that an active task with a field
// the monitor cannot read (which never rings) is "faulty".
QString shownStateName(const TaskRecord& task, bool hasNext);

// For a task that follows the official holiday schedule, what to say when its `next` occurrence
// falls in a year whose schedule is not published yet; nothing otherwise.
std::optional<QString> holidayNote(const TaskRecord& task, const std::optional<QDateTime>& next);
// The repetition in words as the list shows it: repetitionText(), then the day of a skipped
// occurrence and the note, each in brackets ("每天（已跳过 2026-05-02）").
QString listedRepetition(const TaskRecord& task, const std::optional<QDate>& skipped,
                         const std::optional<QString>& note);
// What a skip (or its undo) did: "已跳过 2026-05-02 的一次", "已取消跳过 2026-05-02 的一次".
QString skipDoneText(bool skip, const QDate& day);

// A time of day as "HH:mm", with ":ss" only when the seconds are set.
QString timeText(const QTime& time);
// A moment as "yyyy-MM-dd HH:mm", with ":ss" only when the seconds are set.
QString momentText(const QDateTime& moment);
// When an occurrence comes, said from `now`: "今天 18:00，还有 2 小时 30 分钟", "明天 07:30，还有
// 16 小时", "周五 08:00，还有 3 天", "2027-01-01 09:00，还有 17 天". The time left is counted in
// whole minutes, rounded up.
QString occurrenceText(const QDateTime& next, const QDateTime& now);
// The time left until `next`, counted as occurrenceText() counts it: "15 小时 30 分钟"; empty once
// it has come.
QString timeLeftText(const QDateTime& next, const QDateTime& now);
// When a task comes next, said relatively for the line after a save and the dialog's "下次"
// line: "将在 15 小时 30 分钟后响铃" (an alarm), "…后提醒" (a birthday), "…后执行" (the others).
QString comesInText(TaskType type, const QDateTime& next, const QDateTime& now);
// The task dialog's "下次" line for the task's `next` occurrence: its moment (for a birthday,
// with the birthday it reminds of and the age then), a note when the holiday schedule of its
// year is not published yet, and how long until then; for a one-time task moved to tomorrow,
// `pastNote` before it.
QString nextOccurrenceLine(const NewTask& task, const QDateTime& next, const QDateTime& now,
                           const QString& pastNote);

// Where a new task starts: the next full hour, or the next 07:00 when that hour falls in the
// night (23:00 to 06:00), so that a new alarm never rings someone awake by default.
QDateTime newTaskStart(const QDateTime& now);

} // namespace velmora
