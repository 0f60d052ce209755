// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/TaskTexts.h"

#include "core/Holidays.h"
#include "core/Lunar.h"
#include "core/Occurrences.h"
#include "core/TaskFields.h"
#include "core/TaskNames.h"
#include "core/TaskRecord.h"

namespace velmora {

// Turns task types, states, repetitions and times into the Chinese wording shown to the user, and
// picks the default start of a new task. The functions keep no state between calls; those that
// speak relative to the present take `now` as a parameter, so texts built with the same value
// agree with each other. The three sentences that say how long remains share timeLeftText(), whose
// empty result means the moment has come, and each of them checks for that before adding its own
// words.
QString taskTypeText(const QString& type) {
    if (type == ElementAlarm)
        return QStringLiteral("闹钟");
    if (type == ElementOpen)
        return QStringLiteral("打开");
    if (type == ElementShut)
        return QStringLiteral("关机");
    if (type == ElementCountDown)
        return QStringLiteral("倒计时");
    if (type == ElementBirthday)
        return QStringLiteral("生日");
    return type;
}

QString taskStateText(const QString& state) {
    if (state == u"active")
        return QStringLiteral("启用");
    if (state == u"done")
        return QStringLiteral("已完成");
    if (state == u"missed")
        return QStringLiteral("已错过");
    if (state == u"faulty")
        return QStringLiteral("有误");
    // Besides "off", any name without a branch above ends here, so a newly added state would read
    // as disabled until it gets its own text.
    return QStringLiteral("已停用");
}

QString shownStateName(const TaskRecord& task, bool hasNext) {
    const QString state = taskStateName(task);
    // Only an active task without a next occurrence needs a closer look; its fields are not parsed
    // in the other cases.
    if (state != u"active" || hasNext)
        return state;
    // A task whose fields the monitor cannot read never rings: it is not shown as on.
    try {
        // Building the schedule is itself the test of the fields: a value it cannot read throws
        // TaskFieldError, which becomes "faulty" below. Readable tasks of other cycles stay
        // "active".
        if (TaskSchedule::of(task).cycle() == Cycle::CountDownEnd)
            return QStringLiteral("done");
    } catch (const TaskFieldError&) {
        return QStringLiteral("faulty");
    }
    return state;
}

std::optional<QString> holidayNote(const TaskRecord& task, const std::optional<QDateTime>& next) {
    const std::optional<Cycle> cycle = cycleOf(task.field(FieldCycle));
    // A cycle that cannot be read gives no note rather than an error.
    if (!next || !cycle || !followsHolidays(*cycle))
        return std::nullopt;
    return unpublishedYearNote(next->date().year());
}

QString listedRepetition(const TaskRecord& task, const std::optional<QDate>& skipped,
                         const std::optional<QString>& note) {
    QString text = repetitionText(task);
    if (skipped)
        text += QStringLiteral("（已跳过 %1）").arg(skipped->toString(Qt::ISODate));
    if (note)
        text += QStringLiteral("（%1）").arg(*note);
    return text;
}

QString skipDoneText(bool skip, const QDate& day) {
    return (skip ? QStringLiteral("已跳过 %1 的一次") : QStringLiteral("已取消跳过 %1 的一次"))
        .arg(day.toString(Qt::ISODate));
}

QString timeText(const QTime& time) {
    return time.toString(time.second() != 0 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

QString momentText(const QDateTime& moment) {
    return moment.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' + timeText(moment.time());
}

QString occurrenceText(const QDateTime& next, const QDateTime& now) {
    static const char16_t* const Weekdays[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
    // Counts calendar days, not spans of 24 hours: from 23:50 to 00:10 is one day, so the text
    // says 明天 with 20 分钟 left. Weekday names stop at six days, since the seventh has today's name;
    // past dates are written in full too.
    const qint64 days = now.date().daysTo(next.date());
    QString day;
    if (days == 0)
        day = QStringLiteral("今天");
    else if (days == 1)
        day = QStringLiteral("明天");
    else if (days == 2)
        day = QStringLiteral("后天");
    else if (days > 2 && days < 7)
        day = QStringLiteral("周") + QString::fromUtf16(Weekdays[next.date().dayOfWeek() - 1]);
    else
        day = next.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString when = day + u' ' + timeText(next.time());
    const QString left = timeLeftText(next, now);
    if (left.isEmpty())
        return when + QStringLiteral("，已到");
    return when + QStringLiteral("，还有 ") + left;
}

QString timeLeftText(const QDateTime& next, const QDateTime& now) {
    const qint64 seconds = now.secsTo(next);
    if (seconds <= 0)
        return {};
    // Rounding up keeps the last second from showing as 0 minutes: 1 s gives 1 minute, and 3541 s
    // gives 60, which the next branch words as 1 小时.
    const qint64 minutes = (seconds + 59) / 60;
    QString left;
    if (minutes < 60) {
        left = QStringLiteral("%1 分钟").arg(minutes);
    } else if (minutes < 24 * 60) {
        left = QStringLiteral("%1 小时").arg(minutes / 60);
        if (minutes % 60 != 0)
            left += QStringLiteral(" %1 分钟").arg(minutes % 60);
    } else {
        const qint64 hours = minutes / 60;
        left = QStringLiteral("%1 天").arg(hours / 24);
        // Precision drops with distance: 25 hours reads 1 天 1 小时, but 50 hours just 2 天. Odd
        // minutes are already dropped from one day on.
        if (hours < 48 && hours % 24 != 0)
            left += QStringLiteral(" %1 小时").arg(hours % 24);
    }
    return left;
}

QString comesInText(TaskType type, const QDateTime& next, const QDateTime& now) {
    const QString left = timeLeftText(next, now);
    const QString verb = type == TaskType::Alarm      ? QStringLiteral("响铃")
                         : type == TaskType::Birthday ? QStringLiteral("提醒")
                                                      : QStringLiteral("执行");
    if (left.isEmpty())
        return QStringLiteral("马上") + verb;
    return QStringLiteral("将在 %1后%2").arg(left, verb);
}

QDateTime newTaskStart(const QDateTime& now) {
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
    const QDateTime next = hour.addSecs(3600);
    const int h = next.time().hour();
    // At 14:20, and at 14:00 sharp too, this gives 15:00; at 06:30 it gives 07:00.
    if (h >= 7 && h <= 22)
        return next;
    // The night: the next seven o'clock in the morning.
    const QDateTime seven(now.date(), QTime(7, 0));
    // At 03:00 seven o'clock is still ahead today; at 22:10 it has passed, so tomorrow's is taken.
    return seven > now ? seven : seven.addDays(1);
}

QString nextOccurrenceLine(const NewTask& t, const QDateTime& next, const QDateTime& now,
                           const QString& pastNote) {
    QString text = momentText(next);
    if (t.type == TaskType::Birthday) {
        const QDate birthday = next.date().addDays(t.ahead);
        // The age counts from the birthday's year, not the reminder's: a reminder on 2026-12-30
        // with `ahead` 3 means 2027-01-02, so someone with birthYear 1990 turns 37. A lunar
        // birthday in January still belongs to the previous lunar year, hence the separate
        // calculation.
        const int year = t.lunar ? lunar::lunarYear(birthday) : birthday.year();
        text = QStringLiteral("%1 提醒，%2 过 %3 岁生日")
                   .arg(text, birthday.toString(QStringLiteral("yyyy-MM-dd")))
                   .arg(year - t.birthYear);
    }
    if (followsHolidays(t.repeat))
        if (const std::optional<QString> note = unpublishedYearNote(next.date().year()))
            text += QStringLiteral("（%1）").arg(*note);
    // How long until then (a birthday's line says its days already).
    if (const QString left = timeLeftText(next, now);
        !left.isEmpty() && t.type != TaskType::Birthday)
        text += QStringLiteral("（%1后）").arg(left);
    // Put in front last, so that it precedes the finished line with its notes; a repeating task
    // ignores it.
    if (!pastNote.isEmpty() && t.repeat == Cycle::Once)
        text = pastNote + QStringLiteral("：") + text;
    return text;
}

} // namespace velmora
