// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/schedule/DayTable.h"

#include "core/DateTimeSerial.h"
#include "core/Occurrences.h"
#include "core/TaskFile.h"
#include "core/TaskNames.h"

#include <QSet>
#include <algorithm>

namespace velmora {
namespace {

// The short texts that many tasks share (their kind, cycle, state, ringtone…), held once for
// the whole table: a file of many tasks that ring today and tomorrow keeps one copy of each.
class SharedTexts {
public:
    void share(DayRow& row) {
        for (QString* text : {&row.Type, &row.Cycle, &row.Content, &row.Music, &row.SpeakTime,
                              &row.State, &row.CycleSet, &row.Calendar})
            share(*text);
    }

private:
    void share(QString& text) {
        if (text.isEmpty() || text.size() > 32)
            return;
        const auto found = texts_.constFind(text);
        if (found != texts_.cend())
            text = *found;
        else
            texts_.insert(text);
    }

    QSet<QString> texts_;
};

} // namespace

DayRow makeDayRow(const XmlElement& task, int id, const QDate& day) {
    DayRow row;
    row.Type = task.name();
    row.Title = task.field(FieldTitle);
    row.Date = day;
    const QString time = task.field(FieldTime);
    const std::optional<double> timeValue = parseNumber(time);
    if (!timeValue)
        throw TaskFieldError{FieldTime, time};
    row.Time = timeOfDay(*timeValue);
    row.Cycle = task.field(FieldCycle);
    row.Content = task.field(FieldContent);
    const QString alarmBetween = task.field(FieldAlarmBetween);
    if (!alarmBetween.isEmpty()) {
        row.AlarmBetween = parseTaskInteger(alarmBetween);
        if (!row.AlarmBetween)
            throw TaskFieldError{FieldAlarmBetween, alarmBetween};
    }
    row.Music = task.field(FieldMusic);
    row.SpeakTime = task.field(FieldSpeakTime);
    row.State = task.field(FieldState);
    row.CycleSet = task.field(FieldCycleSet);
    row.GUID = task.field(FieldGuid);
    row.Calendar = task.field(FieldCalendar);
    row.extras.fadeInSeconds = fadeInSeconds(task.field(FieldFadeIn));
    row.extras.speakText = task.field(FieldSpeakText).trimmed() == u"1";
    row.ID = id;
    return row;
}

ScheduleBuild buildDayTable(TaskFile& file, const QDateTime& now,
                            const std::function<bool(const QDate&, const QString&)>& skippedMark) {
    ScheduleBuild build;
    const XmlElement root = file.root();
    const int count = root.childCount();
    const QDate today = now.date();
    const QDate tomorrow = today.addDays(1);
    const auto skip = [&](int i, const XmlElement& task, const TaskFieldError& error) {
        build.skipped.push_back({i, task.field(FieldTitle), task.field(FieldGuid), error.field,
                                 error.value, error.reason});
    };
    // First the tasks that have rows and on which days, so that the table is made at its size
    // at once: a table that grew by doubling would hold up to twice its rows' room, and three
    // times while it moves them.
    struct Planned {
        int id;
        bool onToday;
        bool onTomorrow;
        std::shared_ptr<const TaskSchedule> schedule;
    };
    std::vector<Planned> planned;
    std::size_t rows = 0;
    for (int i = 0; i < count; ++i) {
        const XmlElement task = root.child(i);
        if (task.field(FieldState) != StateActive)
            continue;
        try {
            TaskSchedule rule = TaskSchedule::of(task);
            // A repeating task's occurrence still to come that the manager skipped.
            const auto skipped = [&](const QDate& day) {
                if (!skippedMark || !canBeSkipped(rule.cycle()))
                    return false;
                const QString guid = task.field(FieldGuid);
                return !guid.isEmpty() && wallSecond(day, rule.time()) > wallSecond(now) &&
                       skippedMark(day, guid);
            };
            const bool onToday = rule.occursOn(today) && !skipped(today);
            // A task that fires all day has one row, due on its day and the next.
            const bool onTomorrow = !(onToday && firesAllDay(rule.cycle())) &&
                                    rule.occursOn(tomorrow) && !skipped(tomorrow);
            if (!onToday && !onTomorrow)
                continue;
            planned.push_back(
                {i, onToday, onTomorrow, std::make_shared<const TaskSchedule>(std::move(rule))});
            rows += (onToday && onTomorrow) ? 2 : 1;
        } catch (const TaskFieldError& error) {
            skip(i, task, error);
        }
    }
    build.rows.reserve(rows);
    SharedTexts shared;
    for (Planned& plan : planned) {
        const XmlElement task = root.child(plan.id);
        try {
            // The row is made before it is kept, so a task is built whole or not at all; the
            // second day's row is the same but for its date.
            DayRow row = makeDayRow(task, plan.id, plan.onToday ? today : tomorrow);
            shared.share(row);
            row.schedule = std::move(plan.schedule);
            if (plan.onToday && plan.onTomorrow) {
                build.rows.push_back(row);
                row.Date = tomorrow;
            }
            build.rows.push_back(std::move(row));
        } catch (const TaskFieldError& error) {
            skip(plan.id, task, error);
        }
    }
    // In the order of the file, whichever pass found them.
    std::stable_sort(build.skipped.begin(), build.skipped.end(),
                     [](const SkippedTask& a, const SkippedTask& b) { return a.id < b.id; });
    return build;
}

} // namespace velmora
