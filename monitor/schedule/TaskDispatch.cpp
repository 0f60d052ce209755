// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/schedule/TaskDispatch.h"

#include "core/DateTimeSerial.h"
#include "core/IniFile.h"
#include "core/Occurrences.h"
#include "core/TaskFile.h"
#include "monitor/schedule/MissedTasks.h"
#include "platform/Error.h"

#include <QStringList>
#include <utility>

namespace velmora {
namespace {

OpenedTask openedTask(const DayRow& row, bool once) {
    return {{row.GUID, row.ID},
            row.Title,
            row.Content.text,
            formatNumber(toSerial(QDateTime(row.Date, QTime(0, 0)))),
            formatNumber(toSerial(QDateTime(row.Date, row.Time))),
            once};
}

// The spoken-time flag as the actions take it.
int speakFlag(const DayRow& row) {
    return row.SpeakTime ? 1 : 0;
}

} // namespace

TaskDispatch::TaskDispatch(TaskFile& file, IniFile& log, TaskActions& actions)
    : file_(file), log_(log), actions_(actions) {}

TaskDispatch::Result TaskDispatch::DispatchTimerProc(const DayTable& table, const QDateTime& now,
                                                     std::optional<qint64> monotonicMs) {
    Result result;
    result.run = due_.run(table, now, monotonicMs);
    QStringList errors;
    // Copies of the due rows: an action may rebuild the table (a quick reminder does).
    std::vector<DayRow> due;
    due.reserve(result.run.rows.size());
    for (int i : result.run.rows)
        due.push_back(table[std::size_t(i)]);
    for (const DayRow& row : due) {
        // The second it came due: a row of a task due every N minutes or hours rings at one of
        // its occurrences (the latest in the run), not at the task's own time of day.
        const auto seconds = DueRows::dueWithin(row, result.run.from, result.run.to);
        const QDateTime moment =
            seconds ? DueRows::fromWallSecond(seconds->second) : QDateTime(row.Date, row.Time);
        // A row that fails stops only itself: the other rows of the run still fire.
        try {
            fire(row, moment, now);
        } catch (const Error& error) {
            errors << error.text();
        }
    }
    // Every row of the run retired and marked with one read and one write of each file.
    errors << writes_.commit(file_, log_, now.date());
    if (!notes_.empty())
        errors.prepend(describeTaskNotes(file_.path(), std::exchange(notes_, {})));
    result.problems = errors.join(QStringLiteral("\n\n"));
    return result;
}

void TaskDispatch::fire(const DayRow& row, const QDateTime& moment, const QDateTime& now) {
    const QDateTime& time = moment;
    if (row.Cycle == Cycle::CountDownEnd) {
        // Only a countdown end does something at its cycle; anything else is not handled.
        if (row.Type != TaskType::CountDown)
            return;
        actions_.AlarmWork(row.Title, time, 0, -1, QStringLiteral("您设定的倒计时到点了！"),
                           row.Music);
        record(row, now);
        return;
    }
    if (row.Type == TaskType::Birthday) {
        actions_.BirthDayAlarm(row.Title, row.Birth, time, row.Content.number, row.Calendar,
                               speakFlag(row), ringMode(row), row.Music);
        return;
    }
    // Alarms, programs and power actions; the type decides the action.
    switch (row.Type) {
    case TaskType::Alarm:
        actions_.AlarmTaskWork(row.Title, time, speakFlag(row), ringMode(row), row.Content.text,
                               row.Music, row.extras);
        break;
    case TaskType::Open:
        actions_.OpenWork(speakFlag(row), row.Music, openedTask(row, row.Cycle == Cycle::Once));
        break;
    case TaskType::Shut:
        actions_.ShutWork(speakFlag(row), row.alarmBetween(), row.Content.number);
        break;
    case TaskType::CountDown:
    case TaskType::Birthday:
        break;
    }
    if (firesAllDay(row.Cycle))
        return; // repeats all day: nothing to retire or record
    if (row.Cycle == Cycle::Once)
        retire(row);
    record(row, now);
}

void TaskDispatch::retire(const DayRow& row) {
    // Written with the rest of the run, after a fresh read of the file.
    writes_.retire(row);
}

void TaskDispatch::record(const DayRow& row, const QDateTime&) {
    if (!writes_.handled(row))
        note(row,
             QStringLiteral("没有 GUID，无法记下它今天已处理；请在管理程序中重新保存这个任务"));
}

void TaskDispatch::note(const DayRow& row, const QString& text) {
    const QString key =
        row.GUID + QLatin1Char('#') + QString::number(row.ID) + QLatin1Char('/') + text;
    if (noted_.contains(key))
        return;
    noted_.insert(key);
    notes_.push_back({row.Title, row.GUID, text});
}

int TaskDispatch::ringMode(const DayRow& row) {
    const int mode = row.alarmBetween();
    if (isRingMode(mode))
        return mode;
    note(row, QStringLiteral("AlarmBetween 的值“%1”不是有效的响铃方式，按只响一次处理")
                  .arg(row.AlarmBetween ? QString::number(mode) : QString()));
    return RingOnce;
}

} // namespace velmora
