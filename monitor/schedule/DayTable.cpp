#include "monitor/schedule/DayTable.h"

#include "core/DateTimeSerial.h"
#include "core/Lunar.h"
#include "core/TaskFile.h"

namespace velmora {
namespace {

const QString FieldState = QStringLiteral("State");
const QString FieldCycle = QStringLiteral("Cycle");
const QString FieldCycleSet = QStringLiteral("CycleSet");
const QString FieldDate = QStringLiteral("Date");
const QString FieldTime = QStringLiteral("Time");
const QString FieldStartStop = QStringLiteral("StartStopDate");
const QString FieldContent = QStringLiteral("Content");
const QString FieldCalendar = QStringLiteral("Calendar");
const QString FieldAlarmBetween = QStringLiteral("AlarmBetween");

// The days (today, tomorrow, or both in that order) on which one task occurs.
struct Days {
    bool today = false;
    bool tomorrow = false;
};

// The moment of a build, worked out once for all tasks.
struct BuildMoment {
    explicit BuildMoment(const QDateTime& now)
        : today(now.date()), tomorrow(today.addDays(1)), todaySerial(daySerial(today)),
          nowSerial(toSerial(now)) {}
    QDate today;
    QDate tomorrow;
    double todaySerial;
    double nowSerial;
};

class TaskRules {
public:
    TaskRules(const XmlElement& task, const BuildMoment& moment)
        : task_(task), today_(moment.today), tomorrow_(moment.tomorrow),
          todaySerial_(moment.todaySerial), nowSerial_(moment.nowSerial) {}

    Days days(const QString& cycle) {
        if (cycle == u"1" || cycle == u"8")
            return once();
        if (cycle == u"2")
            return everyNDays();
        if (cycle == u"3" || cycle == u"4")
            return repeating();
        if (cycle == u"5")
            return weekly();
        if (cycle == u"6")
            return monthly();
        if (cycle == u"7")
            return yearly();
        if (cycle == u"9")
            return birthday();
        // A cycle the monitor does not know never runs: say so like any bad field.
        throw TaskFieldError{FieldCycle, cycle};
    }

private:
    double number(const QString& field) {
        const QString text = task_.field(field);
        const std::optional<double> value = parseNumber(text);
        if (!value)
            throw TaskFieldError{field, text};
        return *value;
    }

    // Whether the task's validity window holds now and a day from now. The flags compare
    // moments: a stop at 00:00 of a day excludes that whole day.
    Days validity() {
        const QString text = task_.field(FieldStartStop);
        if (text.isEmpty())
            return {true, true};
        const qsizetype comma = text.indexOf(QLatin1Char(','));
        const std::optional<double> start =
            comma < 0 ? std::nullopt : parseNumber(text.left(comma));
        const std::optional<double> stop =
            comma < 0 ? std::nullopt : parseNumber(text.mid(comma + 1));
        if (!start || !stop)
            throw TaskFieldError{FieldStartStop, text};
        const double later = nowSerial_ + 1;
        return {*start <= nowSerial_ && nowSerial_ <= *stop, *start <= later && later <= *stop};
    }

    Days once() {
        const double day = number(FieldDate);
        return {day == todaySerial_, day == todaySerial_ + 1};
    }

    Days everyNDays() {
        const QString set = task_.field(FieldCycleSet);
        const std::optional<int> n = parseTaskInteger(set);
        if (!n || *n == 0)
            throw TaskFieldError{FieldCycleSet, set};
        const double first = number(FieldDate);
        const Days valid = validity();
        if (wholeDaysBetween(first, todaySerial_) % *n == 0)
            // Every day ("1", "01", " 1"): tomorrow is due too.
            return {valid.today, qAbs(*n) == 1 && valid.tomorrow};
        return {false, wholeDaysBetween(first, todaySerial_ + 1) % *n == 0 && valid.tomorrow};
    }

    // Every N hours or minutes: a row for today; the interval is applied when firing, so it
    // must be a number other than 0 now, or the task would never fire and nobody would know.
    Days repeating() {
        const QString set = task_.field(FieldCycleSet);
        const std::optional<int> n = parseTaskInteger(set);
        if (!n || *n == 0)
            throw TaskFieldError{FieldCycleSet, set};
        return {validity().today, false};
    }

    Days weekly() {
        const QString set = task_.field(FieldCycleSet);
        const Days valid = validity();
        return {set.contains(weekdayDigit(today_)) && valid.today,
                set.contains(weekdayDigit(tomorrow_)) && valid.tomorrow};
    }

    Days monthly() {
        const QString day = task_.field(FieldCycleSet).left(2);
        const Days valid = validity();
        if (day == twoDigits(today_.day()))
            return {valid.today, false};
        return {false, day == twoDigits(tomorrow_.day()) && valid.tomorrow};
    }

    static bool sameMonthDay(const QString& set, const QDate& date) {
        return set.left(2) == twoDigits(date.month()) && set.mid(3, 2) == twoDigits(date.day());
    }

    Days yearly() {
        const QString set = task_.field(FieldCycleSet);
        const Days valid = validity();
        if (sameMonthDay(set, today_))
            return {valid.today, false};
        return {false, sameMonthDay(set, tomorrow_) && valid.tomorrow};
    }

    // The row is built on the day N days before the birthday; the validity window is not
    // consulted.
    Days birthday() {
        const int advance = parseTaskInteger(task_.field(FieldContent)).value_or(0);
        const QDate todayTarget = today_.addDays(advance);
        const QDate tomorrowTarget = tomorrow_.addDays(advance);
        const QString set = task_.field(FieldCycleSet);
        if (task_.field(FieldCalendar) != u"2") {
            if (sameMonthDay(set, todayTarget))
                return {true, false};
            return {false, sameMonthDay(set, tomorrowTarget)};
        }
        const std::optional<int> month = parseTaskInteger(set.left(2));
        const std::optional<int> day = parseTaskInteger(set.mid(3, 2));
        if (!month || !day)
            throw TaskFieldError{FieldCycleSet, set};
        // The lunar year is that of the day tested, so an advance reminder for a birthday early
        // in the first lunar month is built while today still lies in the old lunar year. A day
        // that the lunar month does not have gives no row.
        const auto isBirthday = [&](const QDate& target) {
            return lunar::solarDate(lunar::lunarYear(target), *month, *day) == target;
        };
        if (isBirthday(todayTarget))
            return {true, false};
        return {false, isBirthday(tomorrowTarget)};
    }

    const XmlElement& task_;
    QDate today_;
    QDate tomorrow_;
    double todaySerial_;
    double nowSerial_;
};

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
    row.CycleSet = task.field(FieldCycleSet);
    row.GUID = task.field(QStringLiteral("GUID"));
    row.Calendar = task.field(FieldCalendar);
    row.ID = id;
    return row;
}

ScheduleBuild buildDayTable(TaskFile& file, const QDateTime& now) {
    ScheduleBuild build;
    const XmlElement root = file.root();
    const int count = root.childCount();
    const BuildMoment moment(now);
    const QDate& today = moment.today;
    for (int i = 0; i < count; ++i) {
        const XmlElement task = root.child(i);
        if (task.field(FieldState) != u"1")
            continue;
        try {
            const Days days = TaskRules(task, moment).days(task.field(FieldCycle));
            if (!days.today && !days.tomorrow)
                continue;
            // Both rows are made before either is kept, so a task is built whole or not at all.
            std::optional<DayRow> first, second;
            if (days.today)
                first = makeDayRow(task, i, today);
            if (days.tomorrow)
                second = makeDayRow(task, i, today.addDays(1));
            for (auto* row : {&first, &second})
                if (*row)
                    build.rows.push_back(std::move(**row));
        } catch (const TaskFieldError& error) {
            build.skipped.push_back({i, task.field(QStringLiteral("Title")),
                                     task.field(QStringLiteral("GUID")), error.field, error.value});
        }
    }
    return build;
}

} // namespace velmora
