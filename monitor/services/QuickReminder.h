// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/TaskFile.h"

#include <QDateTime>
#include <QString>

namespace velmora {

// The quick reminders of the tray menu: a one-time alarm a few minutes ahead.

// "5分钟快捷提醒": the alarm window's caption.
QString quickReminderTitle(int minutes);
// "5分钟快捷提醒到了！": the alarm window's text.
QString quickReminderContent(int minutes);
// "5分钟倒计时开始！": what the user is told once the reminder is set.
QString quickReminderConfirmation(int minutes);

// Re-reads the task file, appends a one-time Alarm task that rings once with the built-in
// ringtone `minutes` after `now` (local wall-clock time), and saves the file. Throws Error when
// the file does not read (it is then left as it is) or cannot be written.
void appendQuickReminder(TaskFile& file, const QDateTime& now, int minutes);

} // namespace velmora
