// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/NewTask.h"

#include "core/DateTimeSerial.h"
#include "core/TaskFields.h"
#include "core/TaskNames.h"
#include "core/TaskRecord.h"

#include <QRegularExpression>
#include <tuple>

namespace velmora {
namespace {

// Converts a NewTask to the name and value pairs of a stored task and back, and parses the dates,
// times and numbers that a user types. Both directions branch twice: the cycle decides the form of
// FieldCycleSet, and the task type decides what FieldContent, FieldMusic and FieldAlarmBetween
// hold. A change to one direction therefore needs its counterpart in the other, or a saved task
// reads back differently. Writing refuses nothing, while reading replaces most unreadable values
// with defaults and gives up only on an unknown type or, in decodeTask(), on a fault.
const char* const PowerActions[] = {"shutdown",  "force-shutdown", "sleep",
                                    "hibernate", "restart",        "logoff"};
// Runs parallel to PowerActions: the index in both arrays is the action number stored in the task,
// so the order must not change and a new entry goes into both.
const char16_t* const PowerTitles[] = {u"关机", u"强制关机", u"睡眠", u"休眠", u"重启", u"注销"};

// The time of day as a serial fraction, whole seconds.
QString timeSerial(const QTime& time) {
    // The integer division drops milliseconds before the fraction is formed: 08:00:00.900 gives
    // 28800 / 86400.0, a third of a day.
    return formatNumber((time.msecsSinceStartOfDay() / 1000) / 86400.0);
}

// Builds the cycle's parameter as text; decodeTaskAsTyped() takes it apart again by the same
// CycleParameter cases.
QString cycleSet(const NewTask& task) {
    switch (describe(task.repeat).parameter) {
    case CycleParameter::None:
        return {};
    case CycleParameter::Interval:
        return QString::number(task.interval);
    case CycleParameter::Weekdays: {
        QString digits; // each digit once, Monday first
        // Walking the digits rather than the input sorts them, removes duplicates and drops other
        // characters: "7311" becomes "137".
        for (QChar d = u'1'; d <= u'7'; d = QChar(d.unicode() + 1))
            if (task.weekdays.contains(d))
                digits += d;
        return digits;
    }
    case CycleParameter::MonthDay:
        return twoDigits(task.monthDay);
    case CycleParameter::MonthAndDay:
        return twoDigits(task.month) + u'-' + twoDigits(task.day);
    case CycleParameter::BirthDate:
        // Zero padding keeps the month and day at fixed positions, which monthAndDayAt() relies
        // on: 8 March 1990 becomes "03-08-1990".
        return twoDigits(task.month) + u'-' + twoDigits(task.day) + u'-' +
               QStringLiteral("%1").arg(task.birthYear, 4, 10, QLatin1Char('0'));
    }
    return {};
}

// A month and a day as the engine reads them: characters 1-2 and 4-5.
std::optional<std::pair<int, int>> monthAndDayAt(const QString& set) {
    const std::optional<int> month = parseTaskInteger(set.left(2));
    // The character between the two numbers is not checked, so "03/08" and "03-08" both give 3 and
    // 8. Text shorter than five characters, such as "3-8", gives nothing here.
    const std::optional<int> day = set.size() >= 5 ? parseTaskInteger(set.mid(3, 2)) : std::nullopt;
    if (!month || !day)
        return std::nullopt;
    return std::pair{*month, *day};
}

// An integer field of a stored task, `fallback` when it holds none.
int recordInteger(const TaskRecord& r, const QString& name, int fallback) {
    return parseTaskInteger(r.field(name)).value_or(fallback);
}

} // namespace

QString taskElementName(TaskType type) {
    switch (type) {
    case TaskType::Alarm:
        return ElementAlarm;
    case TaskType::Open:
        return ElementOpen;
    case TaskType::Shut:
        return ElementShut;
    case TaskType::CountDown:
        return ElementCountDown;
    case TaskType::Birthday:
        return ElementBirthday;
    }
    // Reached only by a value outside the enumerators; the switch has no default case.
    return {};
}

QString defaultTitle(const NewTask& task) {
    switch (task.type) {
    case TaskType::Alarm:
        return QStringLiteral("闹钟");
    case TaskType::Open:
        return QStringLiteral("打开 ") + task.path;
    case TaskType::Shut:
        // The bounds check guards the array index, since an action read from a stored task can be
        // any integer. Outside 0 to 5 the title stays empty.
        return task.action >= 0 && task.action <= 5 ? QString::fromUtf16(PowerTitles[task.action])
                                                    : QString();
    case TaskType::CountDown:
        return QStringLiteral("倒计时");
    case TaskType::Birthday:
        return QStringLiteral("生日");
    }
    return {};
}

std::vector<std::pair<QString, QString>> newTaskFields(const NewTask& task, const QString& guid) {
    std::vector<std::pair<QString, QString>> fields;
    const auto add = [&](const QString& name, const QString& value) {
        fields.emplace_back(name, value);
    };
    add(FieldGuid, guid);
    // An empty title is replaced here, so the default text is stored and later reads back as if
    // the user had typed it.
    add(FieldTitle, task.title.isEmpty() ? defaultTitle(task) : task.title);
    // Cycles that do not use a date get no date field at all, and decodeTaskAsTyped() then leaves
    // the date null.
    if (usesDate(task.repeat))
        add(FieldDate, formatNumber(daySerial(task.date)));
    add(FieldTime, timeSerial(task.time));
    add(FieldCycle, cycleCode(task.repeat));
    add(FieldCycleSet, cycleSet(task));
    if (task.valid)
        add(FieldStartStopDate, formatNumber(toSerial(task.valid->first)) + u',' +
                                    formatNumber(toSerial(task.valid->second)));
    // The same field changes meaning with the type: FieldAlarmBetween is the ring mode of an alarm
    // or birthday but the countdown seconds of a power task, and FieldMusic is a sound or the path
    // to open.
    switch (task.type) {
    case TaskType::Alarm:
        add(FieldContent, task.text);
        // "1" stands for the built-in ringtone, which a NewTask expresses as an empty sound; the
        // sound lambda in decodeTaskAsTyped() reverses this.
        add(FieldMusic, task.sound.isEmpty() ? QStringLiteral("1") : task.sound);
        add(FieldAlarmBetween, QString::number(task.ring));
        break;
    case TaskType::Open:
        add(FieldContent, task.text);
        add(FieldMusic, task.path);
        break;
    case TaskType::Shut:
        add(FieldContent, QString::number(task.action));
        add(FieldAlarmBetween, QString::number(task.countdown));
        break;
    case TaskType::CountDown:
        add(FieldContent, task.text);
        add(FieldMusic, task.sound.isEmpty() ? QStringLiteral("1") : task.sound);
        break;
    case TaskType::Birthday:
        add(FieldContent, QString::number(task.ahead));
        add(FieldMusic, task.sound.isEmpty() ? QStringLiteral("1") : task.sound);
        add(FieldAlarmBetween, QString::number(task.ring));
        add(FieldCalendar, task.lunar ? CalendarLunar : CalendarSolar);
        break;
    }
    add(FieldSpeakTime, task.speak ? QStringLiteral("1") : QStringLiteral("0"));
    // Written only when set, so a task that does not wake the computer reads as before.
    if (task.wake && canWake(task.type))
        add(FieldWake, QStringLiteral("1"));
    if (task.type == TaskType::Alarm && task.fadeIn > 0)
        add(FieldFadeIn, QString::number(task.fadeIn));
    if (task.type == TaskType::Alarm && task.speakText)
        add(FieldSpeakText, QStringLiteral("1"));
    add(FieldState, StateActive);
    return fields;
}

std::optional<NewTask> decodeTask(const TaskRecord& r) {
    // A task the monitor would not fire is no task to edit: the manager names its fault.
    if (taskFault(r))
        return std::nullopt;
    return decodeTaskAsTyped(r);
}

std::optional<NewTask> decodeTaskAsTyped(const TaskRecord& r) {
    NewTask t;
    // The type is settled first because the countdown rule and the second switch below depend on
    // it.
    const QString type = taskTypeName(r);
    if (type == ElementAlarm)
        t.type = TaskType::Alarm;
    else if (type == ElementOpen)
        t.type = TaskType::Open;
    else if (type == ElementShut)
        t.type = TaskType::Shut;
    else if (type == ElementCountDown)
        t.type = TaskType::CountDown;
    else if (type == ElementBirthday)
        t.type = TaskType::Birthday;
    else
        return std::nullopt;
    t.title = r.field(FieldTitle);
    const std::optional<double> date = parseNumber(r.field(FieldDate));
    if (date)
        t.date = dateFromSerial(*date);
    const std::optional<double> time = parseNumber(r.field(FieldTime));
    // A missing, unreadable or invalid time becomes 08:00, so the editor starts from a usable time
    // of day.
    t.time = time ? timeOfDay(*time) : QTime(8, 0);
    if (!t.time.isValid())
        t.time = QTime(8, 0);
    // Rebuilding the time without milliseconds matches the whole seconds that timeSerial() writes,
    // so saving and reading again yields an equal time.
    t.time = QTime(t.time.hour(), t.time.minute(), t.time.second());
    const QString set = r.field(FieldCycleSet).trimmed();
    // Two fallbacks apply in turn: a field without an integer counts as cycle 1, and a number that
    // cycleOf() does not know becomes Once.
    t.repeat = cycleOf(QString::number(recordInteger(r, FieldCycle, 1))).value_or(Cycle::Once);
    // A countdown ends once: a draft of one that says "once" is its end.
    if (t.repeat == Cycle::Once && t.type == TaskType::CountDown)
        t.repeat = Cycle::CountDownEnd;
    switch (describe(t.repeat).parameter) {
    case CycleParameter::None:
        break;
    case CycleParameter::Interval:
        t.interval = parseTaskInteger(set).value_or(1);
        break;
    case CycleParameter::Weekdays:
        t.weekdays = set;
        break;
    case CycleParameter::MonthDay:
        // The first two characters, as the engine reads them ("05日" is the 5th).
        t.monthDay = parseTaskInteger(set).value_or(parseTaskInteger(set.left(2)).value_or(1));
        break;
    case CycleParameter::MonthAndDay: {
        const QStringList parts = set.split(QLatin1Char('-'));
        // Splitting at the dash also accepts unpadded numbers, so "3-8" gives 3 and 8, which the
        // fixed positions of monthAndDayAt() would not.
        if (parts.size() == 2) {
            t.month = parseTaskInteger(parts.at(0)).value_or(1);
            t.day = parseTaskInteger(parts.at(1)).value_or(1);
        } else {
            // Another form the engine reads ("03/08", "03-08-1990"): its month and day.
            std::tie(t.month, t.day) = monthAndDayAt(set).value_or(std::pair{1, 1});
        }
        break;
    }
    case CycleParameter::BirthDate: {
        const QStringList parts = set.split(QLatin1Char('-'));
        if (parts.size() == 3) {
            t.month = parseTaskInteger(parts.at(0)).value_or(1);
            t.day = parseTaskInteger(parts.at(1)).value_or(1);
            // A year that is present but unreadable becomes 2000, whereas a set without a year
            // leaves birthYear at 0.
            t.birthYear = parseTaskInteger(parts.at(2)).value_or(2000);
        } else if (const auto monthAndDay = monthAndDayAt(set)) {
            std::tie(t.month, t.day) = *monthAndDay; // a birthday without its year ("03-08")
        }
        t.lunar = r.field(FieldCalendar).trimmed() == CalendarLunar;
        break;
    }
    }
    const QStringList window = r.field(FieldStartStopDate).split(QLatin1Char(','));
    // The window is taken only when there are exactly two parts and both are numbers; otherwise
    // the task reads back as having none.
    if (window.size() == 2) {
        const std::optional<double> from = parseNumber(window.at(0));
        const std::optional<double> to = parseNumber(window.at(1));
        if (from && to)
            t.valid = std::pair{fromSerial(*from), fromSerial(*to)};
    }
    const QString content = r.field(FieldContent);
    const QString music = r.field(FieldMusic);
    const auto sound = [&] { return music.trimmed() == u"1" ? QString() : music; };
    switch (t.type) {
    case TaskType::Alarm:
        t.text = content;
        t.sound = sound();
        t.ring = recordInteger(r, FieldAlarmBetween, RingContinuous);
        break;
    case TaskType::Open:
        t.text = content;
        t.path = music;
        break;
    case TaskType::Shut:
        // Content that is not an integer falls back to 0, which is shutdown. The number is not
        // checked against 0 to 5 here.
        t.action = parseTaskInteger(content).value_or(0);
        t.countdown = recordInteger(r, FieldAlarmBetween, 60);
        break;
    case TaskType::CountDown:
        t.text = content;
        t.sound = sound();
        break;
    case TaskType::Birthday:
        t.ahead = parseTaskInteger(content).value_or(0);
        t.sound = sound();
        t.ring = recordInteger(r, FieldAlarmBetween, RingContinuous);
        break;
    }
    t.speak = r.field(FieldSpeakTime).trimmed() == u"1";
    // The type is tested here as in newTaskFields(), so a stray wake field on an open or power
    // task is ignored and not written back.
    t.wake = canWake(t.type) && r.field(FieldWake).trimmed() == u"1";
    if (t.type == TaskType::Alarm) {
        t.fadeIn = fadeInSeconds(r.field(FieldFadeIn));
        t.speakText = r.field(FieldSpeakText).trimmed() == u"1";
    }
    return t;
}

bool isWebAddress(const QString& text) {
    return text.contains(QLatin1String("://")) || text.startsWith(QLatin1String("www."));
}

std::optional<QDateTime> parseMoment(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only the count of digits; isValid() below rejects 2026-02-30 or 25:00.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(),
                     m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

std::optional<QTime> parseTime(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // "7:05" is accepted as 07:05:00, while "24:00" fits the pattern but is no valid QTime.
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt(),
                     m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    if (!time.isValid())
        return std::nullopt;
    return time;
}

std::optional<std::tuple<int, int, int>> parseDateParts(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // The numbers stay separate because a QDate could not hold every lunar day: the second lunar
    // month can have 30 days.
    return std::tuple{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
}

std::optional<int> parseWholeNumber(const QString& text) {
    // The limit of nine digits keeps the largest value, 999999999, within a 32-bit int, so toInt()
    // below cannot overflow. A leading "+" is refused.
    static const QRegularExpression form(QStringLiteral("^-?\\d{1,9}$"));
    if (!form.match(text.trimmed()).hasMatch())
        return std::nullopt;
    return text.trimmed().toInt();
}

std::optional<int> powerActionCode(const QString& name) {
    // The bound must equal the length of PowerActions. The comparison is exact and case-sensitive,
    // so "Sleep" finds nothing while "sleep" gives 2.
    for (int i = 0; i < 6; ++i)
        if (name == QLatin1String(PowerActions[i]))
            return i;
    return std::nullopt;
}

} // namespace velmora
