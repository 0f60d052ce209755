// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/QuickReminder.h"

#include "core/DateTimeSerial.h"
#include "core/Occurrences.h"
#include "core/TaskFields.h"
#include "core/TaskNames.h"
#include "core/TaskStore.h"

#include <cmath>
#include <utility>

namespace velmora {
namespace {

constexpr qint64 MsPerDay = 24 * 60 * 60 * 1000;

// The wall-clock moment `minutes` after `now`, as a serial: added in whole milliseconds, so
// that a target on the next day gets exactly that day's number and time of day.
double targetSerial(const QDateTime& now, int minutes) {
    const QDateTime local = now.timeSpec() == Qt::LocalTime ? now : now.toLocalTime();
    qint64 ms = local.time().msecsSinceStartOfDay() + qint64(minutes) * 60 * 1000;
    qint64 days = ms / MsPerDay;
    ms %= MsPerDay;
    if (ms < 0) {
        ms += MsPerDay;
        --days;
    }
    return daySerial(local.date().addDays(days)) + double(ms) / double(MsPerDay);
}

} // namespace

QString quickReminderTitle(int minutes) {
    return QStringLiteral("%1分钟快捷提醒").arg(minutes);
}

QString quickReminderContent(int minutes) {
    return QStringLiteral("%1分钟快捷提醒到了！").arg(minutes);
}

QString quickReminderConfirmation(int minutes) {
    return QStringLiteral("%1分钟倒计时开始！").arg(minutes);
}

void appendQuickReminder(TaskFile& file, const QDateTime& now, int minutes) {
    const double target = targetSerial(now, minutes);
    const std::pair<TaskName, QString> fields[] = {
        {FieldGuid, makeGuid(now)},
        {FieldTitle, quickReminderTitle(minutes)},
        {FieldDate, formatNumber(std::floor(target))},
        {FieldTime, formatNumber(target)},
        {FieldCycle, cycleCode(Cycle::Once)},
        {FieldAlarmBetween, QString::number(RingOnce)},
        {FieldContent, quickReminderContent(minutes)},
        {FieldMusic, QStringLiteral("1")},
        {FieldSpeakTime, QStringLiteral("0")},
        {FieldState, StateActive},
        {FieldCycleSet, QString()},
    };
    // Appended to the file as it is now, so that what the manager wrote since the last read is
    // kept; a file that does not read is never written over.
    changeTaskFile(file, [&](TaskFile& document) {
        XmlElement task = document.root().appendChild(ElementAlarm);
        for (const auto& [name, text] : fields)
            task.appendChild(name).setText(text);
    });
}

} // namespace velmora
