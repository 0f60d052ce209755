// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/NewTask.h"

#include "core/DateTimeSerial.h"
#include "core/TaskFields.h"
#include "core/TaskRecord.h"

#include <QRegularExpression>
#include <tuple>

namespace velmora {
namespace {

const char* const PowerActions[] = {"shutdown",  "force-shutdown", "sleep",
                                    "hibernate", "restart",        "logoff"};
const char16_t* const PowerTitles[] = {u"关机", u"强制关机", u"睡眠", u"休眠", u"重启", u"注销"};

// The time of day as a serial fraction, whole seconds.
QString timeSerial(const QTime& time) {
    return formatNumber((time.msecsSinceStartOfDay() / 1000) / 86400.0);
}

QString cycleSet(const NewTask& task) {
    switch (task.repeat) {
    case Cycle::EveryDays:
    case Cycle::EveryHours:
    case Cycle::EveryMinutes:
        return QString::number(task.interval);
    case Cycle::Weekly: {
        QString digits; // each digit once, Monday first
        for (QChar d = u'1'; d <= u'7'; d = QChar(d.unicode() + 1))
            if (task.weekdays.contains(d))
                digits += d;
        return digits;
    }
    case Cycle::Monthly:
        return twoDigits(task.monthDay);
    case Cycle::Yearly:
        return twoDigits(task.month) + u'-' + twoDigits(task.day);
    case Cycle::Birthday:
        return twoDigits(task.month) + u'-' + twoDigits(task.day) + u'-' +
               QStringLiteral("%1").arg(task.birthYear, 4, 10, QLatin1Char('0'));
    default:
        return {};
    }
}

// An integer field of a stored task, `fallback` when it holds none.
int recordInteger(const TaskRecord& r, const char* name, int fallback) {
    return parseTaskInteger(r.field(QString::fromLatin1(name))).value_or(fallback);
}

} // namespace

QString taskElementName(TaskType type) {
    switch (type) {
    case TaskType::Alarm:
        return QStringLiteral("Alarm");
    case TaskType::Open:
        return QStringLiteral("Open");
    case TaskType::Shut:
        return QStringLiteral("Shut");
    case TaskType::CountDown:
        return QStringLiteral("CountDown");
    case TaskType::Birthday:
        return QStringLiteral("Birthday");
    }
    return {};
}

QString defaultTitle(const NewTask& task) {
    switch (task.type) {
    case TaskType::Alarm:
        return QStringLiteral("闹钟");
    case TaskType::Open:
        return QStringLiteral("打开 ") + task.path;
    case TaskType::Shut:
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
    const auto add = [&](const char* name, const QString& value) {
        fields.emplace_back(QString::fromLatin1(name), value);
    };
    add("GUID", guid);
    add("Title", task.title.isEmpty() ? defaultTitle(task) : task.title);
    if (task.repeat == Cycle::Once || task.repeat == Cycle::CountDownEnd ||
        task.repeat == Cycle::EveryDays)
        add("Date", formatNumber(daySerial(task.date)));
    add("Time", timeSerial(task.time));
    add("Cycle", cycleCode(task.repeat));
    add("CycleSet", cycleSet(task));
    if (task.valid)
        add("StartStopDate", formatNumber(toSerial(task.valid->first)) + u',' +
                                 formatNumber(toSerial(task.valid->second)));
    switch (task.type) {
    case TaskType::Alarm:
        add("Content", task.text);
        add("Music", task.sound.isEmpty() ? QStringLiteral("1") : task.sound);
        add("AlarmBetween", QString::number(task.ring));
        break;
    case TaskType::Open:
        add("Content", task.text);
        add("Music", task.path);
        break;
    case TaskType::Shut:
        add("Content", QString::number(task.action));
        add("AlarmBetween", QString::number(task.countdown));
        break;
    case TaskType::CountDown:
        add("Content", task.text);
        add("Music", task.sound.isEmpty() ? QStringLiteral("1") : task.sound);
        break;
    case TaskType::Birthday:
        add("Content", QString::number(task.ahead));
        add("Music", task.sound.isEmpty() ? QStringLiteral("1") : task.sound);
        add("AlarmBetween", QString::number(task.ring));
        add("Calendar", task.lunar ? QStringLiteral("2") : QStringLiteral("1"));
        break;
    }
    add("SpeakTime", task.speak ? QStringLiteral("1") : QStringLiteral("0"));
    // Written only when set, so a task that does not wake the computer reads as before.
    if (task.wake && canWake(task.type))
        add("Wake", QStringLiteral("1"));
    if (task.type == TaskType::Alarm && task.fadeIn > 0)
        add("FadeIn", QString::number(task.fadeIn));
    if (task.type == TaskType::Alarm && task.speakText)
        add("SpeakText", QStringLiteral("1"));
    add("State", QStringLiteral("1"));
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
    const QString type = taskTypeName(r);
    if (type == u"Alarm")
        t.type = TaskType::Alarm;
    else if (type == u"Open")
        t.type = TaskType::Open;
    else if (type == u"Shut")
        t.type = TaskType::Shut;
    else if (type == u"CountDown")
        t.type = TaskType::CountDown;
    else if (type == u"Birthday")
        t.type = TaskType::Birthday;
    else
        return std::nullopt;
    t.title = r.field(QStringLiteral("Title"));
    const std::optional<double> date = parseNumber(r.field(QStringLiteral("Date")));
    if (date)
        t.date = dateFromSerial(*date);
    const std::optional<double> time = parseNumber(r.field(QStringLiteral("Time")));
    t.time = time ? timeOfDay(*time) : QTime(8, 0);
    if (!t.time.isValid())
        t.time = QTime(8, 0);
    t.time = QTime(t.time.hour(), t.time.minute(), t.time.second());
    const QString set = r.field(QStringLiteral("CycleSet")).trimmed();
    const Cycle cycle =
        cycleOf(QString::number(recordInteger(r, "Cycle", 1))).value_or(Cycle::Once);
    switch (cycle) {
    case Cycle::EveryDays:
        t.repeat = Cycle::EveryDays;
        t.interval = parseTaskInteger(set).value_or(1);
        break;
    case Cycle::EveryHours:
        t.repeat = Cycle::EveryHours;
        t.interval = parseTaskInteger(set).value_or(1);
        break;
    case Cycle::EveryMinutes:
        t.repeat = Cycle::EveryMinutes;
        t.interval = parseTaskInteger(set).value_or(1);
        break;
    case Cycle::Weekly:
        t.repeat = Cycle::Weekly;
        t.weekdays = set;
        break;
    case Cycle::Monthly:
        t.repeat = Cycle::Monthly;
        t.monthDay = parseTaskInteger(set).value_or(1);
        break;
    case Cycle::Yearly: {
        t.repeat = Cycle::Yearly;
        const QStringList parts = set.split(QLatin1Char('-'));
        t.month = parts.size() == 2 ? parseTaskInteger(parts.at(0)).value_or(1) : 1;
        t.day = parts.size() == 2 ? parseTaskInteger(parts.at(1)).value_or(1) : 1;
        break;
    }
    case Cycle::CountDownEnd:
        t.repeat = Cycle::CountDownEnd;
        break;
    case Cycle::OfficialWorkdays:
    case Cycle::OfficialDaysOff:
        t.repeat = cycle;
        break;
    case Cycle::Birthday: {
        t.repeat = Cycle::Birthday;
        const QStringList parts = set.split(QLatin1Char('-'));
        if (parts.size() == 3) {
            t.month = parseTaskInteger(parts.at(0)).value_or(1);
            t.day = parseTaskInteger(parts.at(1)).value_or(1);
            t.birthYear = parseTaskInteger(parts.at(2)).value_or(2000);
        }
        t.lunar = r.field(QStringLiteral("Calendar")).trimmed() == u"2";
        break;
    }
    default:
        t.repeat = t.type == TaskType::CountDown ? Cycle::CountDownEnd : Cycle::Once;
        break;
    }
    const QStringList window = r.field(QStringLiteral("StartStopDate")).split(QLatin1Char(','));
    if (window.size() == 2) {
        const std::optional<double> from = parseNumber(window.at(0));
        const std::optional<double> to = parseNumber(window.at(1));
        if (from && to)
            t.valid = std::pair{fromSerial(*from), fromSerial(*to)};
    }
    const QString content = r.field(QStringLiteral("Content"));
    const QString music = r.field(QStringLiteral("Music"));
    const auto sound = [&] { return music.trimmed() == u"1" ? QString() : music; };
    switch (t.type) {
    case TaskType::Alarm:
        t.text = content;
        t.sound = sound();
        t.ring = recordInteger(r, "AlarmBetween", RingContinuous);
        break;
    case TaskType::Open:
        t.text = content;
        t.path = music;
        break;
    case TaskType::Shut:
        t.action = parseTaskInteger(content).value_or(0);
        t.countdown = recordInteger(r, "AlarmBetween", 60);
        break;
    case TaskType::CountDown:
        t.text = content;
        t.sound = sound();
        break;
    case TaskType::Birthday:
        t.ahead = parseTaskInteger(content).value_or(0);
        t.sound = sound();
        t.ring = recordInteger(r, "AlarmBetween", RingContinuous);
        break;
    }
    t.speak = r.field(QStringLiteral("SpeakTime")).trimmed() == u"1";
    t.wake = canWake(t.type) && r.field(QStringLiteral("Wake")).trimmed() == u"1";
    if (t.type == TaskType::Alarm) {
        t.fadeIn = fadeInSeconds(r.field(QStringLiteral("FadeIn")));
        t.speakText = r.field(QStringLiteral("SpeakText")).trimmed() == u"1";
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
    return std::tuple{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
}

std::optional<int> parseWholeNumber(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^-?\\d{1,9}$"));
    if (!form.match(text.trimmed()).hasMatch())
        return std::nullopt;
    return text.trimmed().toInt();
}

std::optional<int> powerActionCode(const QString& name) {
    for (int i = 0; i < 6; ++i)
        if (name == QLatin1String(PowerActions[i]))
            return i;
    return std::nullopt;
}

} // namespace velmora
