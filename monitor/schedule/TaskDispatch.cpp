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

int integer(const QString& field, const QString& text) {
    const std::optional<int> value = parseTaskInteger(text);
    if (!value)
        throw TaskFieldError{field, text};
    return *value;
}

OpenedTask openedTask(const DayRow& row, bool once) {
    return {{row.GUID, row.ID},
            row.Title,
            row.Content,
            formatNumber(toSerial(QDateTime(row.Date, QTime(0, 0)))),
            formatNumber(toSerial(QDateTime(row.Date, row.Time))),
            once};
}

// The spoken-time flag: what is not a number asks for no spoken time, and the task still fires.
int speakFlag(const DayRow& row) {
    return parseTaskInteger(row.SpeakTime).value_or(0);
}

} // namespace

TaskDispatch::TaskDispatch(TaskFile& file, IniFile& log, TaskActions& actions)
    : file_(file), log_(log), actions_(actions) {}

TaskDispatch::Result TaskDispatch::DispatchTimerProc(const DayTable& table, const QDateTime& now,
                                                     std::optional<qint64> monotonicMs) {
    Result result;
    result.run = due_.run(table, now, monotonicMs);
    std::vector<SkippedTask> skipped;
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
            fire(row, moment, now, skipped);
        } catch (const Error& error) {
            errors << error.text();
        }
    }
    // Every row of the run retired and marked with one read and one write of each file.
    errors << writes_.commit(file_, log_, now.date());
    if (!notes_.empty())
        errors.prepend(describeTaskNotes(file_.path(), std::exchange(notes_, {})));
    if (!skipped.empty())
        errors.prepend(describeSkippedTasks(file_.path(), skipped));
    result.problems = errors.join(QStringLiteral("\n\n"));
    return result;
}

void TaskDispatch::fire(const DayRow& row, const QDateTime& moment, const QDateTime& now,
                        std::vector<SkippedTask>& skipped) {
    try {
        const std::optional<Cycle> cycle = cycleOf(row.Cycle);
        const QDateTime& time = moment;
        if (cycle == Cycle::CountDownEnd) {
            // Only a countdown end does something at its cycle; anything else is not handled.
            if (row.Type != u"CountDown")
                return;
            actions_.AlarmWork(row.Title, time, 0, -1, QStringLiteral("您设定的倒计时到点了！"),
                               row.Music);
            record(row, now);
            return;
        }
        if (cycle == Cycle::Birthday) {
            // Days ahead that are empty or not a number count as 0, as when the row was built.
            actions_.BirthDayAlarm(row.Title, row.CycleSet, time,
                                   parseTaskInteger(row.Content).value_or(0),
                                   parseTaskInteger(row.Calendar).value_or(0), speakFlag(row),
                                   ringMode(row), row.Music);
            return;
        }
        // Alarms, programs and power actions; the type decides the action.
        if (row.Type == u"Alarm")
            actions_.AlarmTaskWork(row.Title, time, speakFlag(row), ringMode(row), row.Content,
                                   row.Music, row.extras);
        else if (row.Type == u"Open")
            actions_.OpenWork(speakFlag(row), row.Music, openedTask(row, cycle == Cycle::Once));
        else if (row.Type == u"Shut")
            actions_.ShutWork(speakFlag(row), row.alarmBetween(),
                              integer(QStringLiteral("Content"), row.Content));
        if (cycle && firesAllDay(*cycle))
            return; // repeats all day: nothing to retire or record
        if (cycle == Cycle::Once)
            retire(row);
        record(row, now);
    } catch (const TaskFieldError& error) {
        const QString key = row.GUID + QLatin1Char('/') + error.field;
        if (!reported_.contains(key)) {
            reported_.insert(key);
            skipped.push_back(
                {row.ID, row.Title, row.GUID, error.field, error.value, error.reason});
        }
    }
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
