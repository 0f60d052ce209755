// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/schedule/DayTable.h"

#include "core/NewTask.h"
#include "core/Occurrences.h"
#include "core/TaskAction.h"
#include "core/TaskFile.h"
#include "core/TaskNames.h"

#include <QSet>
#include <algorithm>

namespace velmora {
namespace {

// The short texts that many tasks share (their ringtone, a common reminder text), held once for
// the whole table: a file of many tasks that ring today and tomorrow keeps one copy of each.
class SharedTexts {
public:
    void share(DayRow& row) {
        share(row.Content.text);
        share(row.Music);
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

// What a task does at its cycle: a birthday whatever its element, else by its element.
std::optional<TaskType> rowType(const QString& element, Cycle cycle) {
    if (cycle == Cycle::Birthday)
        return TaskType::Birthday;
    for (const TaskType type :
         {TaskType::Alarm, TaskType::Open, TaskType::Shut, TaskType::CountDown})
        if (element == taskElementName(type))
            return type;
    return std::nullopt;
}

} // namespace

DayRow makeDayRow(const std::function<QString(const QString&)>& field, const QString& element,
                  std::shared_ptr<const TaskSchedule> rule, int id, const QDate& day) {
    DayRow row;
    row.Cycle = rule->cycle();
    const std::optional<TaskType> type = rowType(element, row.Cycle);
    if (!type)
        throw TaskFieldError{FieldCycle, field(FieldCycle),
                             QStringLiteral("%1 任务只能用周期 9（生日）").arg(element)};
    row.Type = *type;
    row.Title = field(FieldTitle);
    row.Date = day;
    row.Time = rule->time();
    switch (row.Type) {
    case TaskType::Alarm:
    case TaskType::Open:
        row.Content.text = field(FieldContent);
        break;
    case TaskType::Shut:
        row.Content.number = powerActionOf(field);
        break;
    case TaskType::Birthday: {
        row.Content.number = rule->daysAhead();
        row.Calendar = rule->lunar();
        // The rule has read the month and the day; the year of birth follows them.
        row.Birth = {rule->month(), rule->dayOfMonth(), birthYearOf(field)};
        break;
    }
    case TaskType::CountDown:
        break;
    }
    const QString alarmBetween = field(FieldAlarmBetween);
    if (!alarmBetween.isEmpty()) {
        row.AlarmBetween = parseTaskInteger(alarmBetween);
        if (!row.AlarmBetween)
            throw TaskFieldError{FieldAlarmBetween, alarmBetween};
    }
    row.Music = field(FieldMusic);
    // What is not a number asks for no spoken time, and the task still fires.
    row.SpeakTime = parseTaskInteger(field(FieldSpeakTime)) == 1;
    row.GUID = field(FieldGuid);
    row.extras.fadeInSeconds = fadeInSeconds(field(FieldFadeIn));
    row.extras.speakText = field(FieldSpeakText).trimmed() == u"1";
    row.ID = id;
    row.schedule = std::move(rule);
    return row;
}

DayRow makeDayRow(const XmlElement& task, int id, const QDate& day) {
    return makeDayRow([&task](const QString& name) { return task.field(name); }, task.name(),
                      std::make_shared<const TaskSchedule>(TaskSchedule::of(task)), id, day);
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
            DayRow row =
                makeDayRow([&task](const QString& name) { return task.field(name); }, task.name(),
                           std::move(plan.schedule), plan.id, plan.onToday ? today : tomorrow);
            shared.share(row);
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
