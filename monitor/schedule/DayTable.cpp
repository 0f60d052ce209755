#include "monitor/schedule/DayTable.h"

#include "core/DateTimeSerial.h"
#include "core/Occurrences.h"
#include "core/TaskFile.h"

namespace velmora {
namespace {

const QString FieldState = QStringLiteral("State");
const QString FieldCycle = QStringLiteral("Cycle");
const QString FieldTime = QStringLiteral("Time");
const QString FieldContent = QStringLiteral("Content");
const QString FieldCalendar = QStringLiteral("Calendar");
const QString FieldAlarmBetween = QStringLiteral("AlarmBetween");

} // namespace

DayRow makeDayRow(const XmlElement& task, int id, const QDate& day) {
    DayRow row;
    row.Type = task.name();
    row.Title = task.field(QStringLiteral("Title"));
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
    row.Music = task.field(QStringLiteral("Music"));
    row.SpeakTime = task.field(QStringLiteral("SpeakTime"));
    row.State = task.field(FieldState);
    row.CycleSet = task.field(QStringLiteral("CycleSet"));
    row.GUID = task.field(QStringLiteral("GUID"));
    row.Calendar = task.field(FieldCalendar);
    row.ID = id;
    return row;
}

ScheduleBuild buildDayTable(TaskFile& file, const QDateTime& now) {
    ScheduleBuild build;
    const XmlElement root = file.root();
    const int count = root.childCount();
    const QDate today = now.date();
    const QDate tomorrow = today.addDays(1);
    for (int i = 0; i < count; ++i) {
        const XmlElement task = root.child(i);
        if (task.field(FieldState) != u"1")
            continue;
        try {
            auto schedule = std::make_shared<const TaskSchedule>(TaskSchedule::of(task));
            const bool onToday = schedule->occursOn(today);
            const bool onTomorrow = schedule->occursOn(tomorrow);
            if (!onToday && !onTomorrow)
                continue;
            // Both rows are made before either is kept, so a task is built whole or not at all.
            std::optional<DayRow> first, second;
            if (onToday)
                first = makeDayRow(task, i, today);
            if (onTomorrow)
                second = makeDayRow(task, i, tomorrow);
            for (auto* row : {&first, &second})
                if (*row) {
                    (*row)->schedule = schedule;
                    build.rows.push_back(std::move(**row));
                }
        } catch (const TaskFieldError& error) {
            build.skipped.push_back({i, task.field(QStringLiteral("Title")),
                                     task.field(QStringLiteral("GUID")), error.field, error.value});
        }
    }
    return build;
}

} // namespace velmora
