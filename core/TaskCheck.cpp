// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The rules a new or edited task must meet, for the task window and the command line alike.

#include "core/Lunar.h"
#include "core/NewTask.h"
#include "core/NextOccurrence.h"
#include "core/TaskFields.h"
#include "core/TaskRecord.h"

#include <QFileInfo>

namespace velmora {
namespace {

using C = RefusalCode;
using F = TaskField;
using Verdict = std::optional<Refusal>;

QString momentText(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The type against its repetition, and the time of day every task has.
Verdict checkKind(const NewTask& task) {
    const bool birthday = task.type == TaskType::Birthday;
    if (birthday != (task.repeat == Cycle::Birthday))
        return Refusal(C::BirthdayNeedsDate, F::Birth);
    if (task.type == TaskType::CountDown && task.repeat != Cycle::CountDownEnd)
        return Refusal(C::CountdownEndsOnce, F::Repeat);
    if (!task.time.isValid())
        return Refusal(C::NoTimeOfDay, F::Time);
    return std::nullopt;
}

// A one-time task or a countdown: a day that exists, a moment still to come. A past day is the
// date's fault, a past hour of today the time's.
Verdict checkOnce(const NewTask& task, const QDateTime& now) {
    if (!task.date.isValid())
        return Refusal(C::NoSuchDate, F::Date);
    const QDateTime moment(task.date, task.time);
    if (moment <= now)
        return Refusal(C::NotInFuture, task.date < now.date() ? F::Date : F::Time)
            .withValue(momentText(moment))
            .withDetail(momentText(now));
    return std::nullopt;
}

// A birthday: a date the calendar has, told at most a year ahead.
Verdict checkBirthday(const NewTask& task) {
    if (task.lunar) {
        const int first = lunar::lunarYear(lunar::firstSolarDate());
        const int last = lunar::lunarYear(lunar::lastSolarDate());
        if (first > task.birthYear || last < task.birthYear)
            return Refusal(C::LunarYearRange, F::Birth).withRange(first, last);
        // A leap month comes only in some years: the birthday is told in the ordinary month of
        // that name.
        if (task.leapMonth)
            return Refusal(C::LeapMonthBirthday, F::Birth)
                .withValue(lunar::customaryMonthName(task.month));
        if (!lunar::solarDate(task.birthYear, task.month, task.day))
            return Refusal(C::NoLunarDay, F::Birth)
                .withValue(QString::number(task.birthYear))
                .withRange(task.month, task.day);
    } else if (!QDate(task.birthYear, task.month, task.day).isValid() || task.birthYear < 1 ||
               task.birthYear > 9999) {
        return Refusal(C::NoSolarDate, F::Birth)
            .withValue(QStringLiteral("%1-%2-%3")
                           .arg(task.birthYear, 4, 10, QLatin1Char('0'))
                           .arg(twoDigits(task.month), twoDigits(task.day)));
    }
    if (task.ahead < 0 || task.ahead > 365)
        return Refusal(C::AheadRange, F::Ahead).withRange(0, 365);
    return std::nullopt;
}

// What the repetition reads: its interval, days or date.
Verdict checkRepetition(const NewTask& task, const QDateTime& now) {
    switch (task.repeat) {
    case Cycle::Once:
    case Cycle::CountDownEnd:
        return checkOnce(task, now);
    case Cycle::EveryDays:
        if (task.interval < 1)
            return Refusal(C::IntervalDays, F::Interval).withRange(1);
        if (!task.date.isValid())
            return Refusal(C::NoSuchDate, F::Date);
        return std::nullopt;
    case Cycle::EveryHours:
        // The count starts again each day.
        if (task.interval < 1 || task.interval > 24)
            return Refusal(C::IntervalHours, F::Interval).withRange(1, 24);
        return std::nullopt;
    case Cycle::EveryMinutes:
        if (task.interval < 1 || task.interval > 1440)
            return Refusal(C::IntervalMinutes, F::Interval).withRange(1, 1440);
        return std::nullopt;
    case Cycle::Weekly:
        if (task.weekdays.isEmpty())
            return Refusal(C::NoWeekday, F::Weekdays);
        for (QChar c : task.weekdays)
            if (c < u'1' || c > u'7')
                return Refusal(C::NotAWeekday, F::Weekdays).withValue(QString(c));
        return std::nullopt;
    case Cycle::Monthly:
        if (task.monthDay < 1 || task.monthDay > 31)
            return Refusal(C::MonthDayRange, F::MonthDay).withRange(1, 31);
        return std::nullopt;
    case Cycle::Yearly:
        if (!QDate(2000, task.month, task.day).isValid()) // a leap year: 29 February exists
            return Refusal(C::NoDayOfYear, F::DayOfYear)
                .withValue(twoDigits(task.month) + u'-' + twoDigits(task.day));
        return std::nullopt;
    case Cycle::Birthday:
        return checkBirthday(task);
    case Cycle::OfficialWorkdays:
    case Cycle::OfficialDaysOff:
        return std::nullopt; // the official calendar decides the days
    }
    return std::nullopt;
}

// The validity window: only a repeating task has one, in order, not over yet.
Verdict checkValidity(const NewTask& task, const QDateTime& now) {
    if (!task.valid)
        return std::nullopt;
    if (!hasValidityWindow(task.repeat))
        return Refusal(C::ValidityNeedsRepeat, F::Valid);
    if (task.valid->first > task.valid->second)
        return Refusal(C::ValidityReversed, F::Valid);
    if (task.valid->second <= now)
        return Refusal(C::ValidityOver, F::Valid).withValue(momentText(task.valid->second));
    return std::nullopt;
}

// What the task does when it comes: its ring, its sound, what it opens, its power action.
Verdict checkAction(const NewTask& task, const PathLookup& paths) {
    if (task.ring < RingSilent || task.ring == 0)
        return Refusal(C::RingMode, F::Ring);
    if (!task.sound.isEmpty() && !paths.isFile(task.sound))
        return Refusal(C::NoSoundFile, F::Sound).withValue(task.sound);
    if (task.type == TaskType::Alarm && task.fadeIn != 0 &&
        (task.fadeIn < MinFadeIn || task.fadeIn > MaxFadeIn))
        return Refusal(C::FadeInRange, F::FadeIn).withRange(MinFadeIn, MaxFadeIn);
    if (task.type == TaskType::Open) {
        if (task.path.trimmed().isEmpty())
            return Refusal(C::NothingToOpen, F::Path);
        if (!isWebAddress(task.path) && !paths.exists(task.path))
            return Refusal(C::NoSuchPath, F::Path).withValue(task.path);
    }
    if (task.type == TaskType::Shut) {
        if (task.action < 0 || task.action > 5)
            return Refusal(C::NoPowerAction, F::Action);
        if (task.countdown < 1 || task.countdown > 86400)
            return Refusal(C::CountdownRange, F::Countdown).withRange(1, 86400);
    }
    return std::nullopt;
}

} // namespace

const PathLookup& fileSystemPaths() {
    static const PathLookup paths{
        [](const QString& path) { return QFileInfo(path).isFile(); },
        [](const QString& path) { return QFileInfo::exists(path); },
    };
    return paths;
}

std::optional<Refusal> checkNewTask(const NewTask& task, const QDateTime& now,
                                    const PathLookup& paths) {
    if (Verdict verdict = checkKind(task))
        return verdict;
    if (Verdict verdict = checkRepetition(task, now))
        return verdict;
    if (Verdict verdict = checkValidity(task, now))
        return verdict;
    if (Verdict verdict = checkAction(task, paths))
        return verdict;

    // Last, whether the task occurs at all: a window that closes before its first day, a yearly
    // 29 February inside a window without one.
    TaskRecord record;
    record.element = taskElementName(task.type);
    record.fields = newTaskFields(task, QStringLiteral("check"));
    if (!nextOccurrence(record, now))
        return Refusal(C::NeverOccurs, task.valid ? F::Valid : F::Time);
    return std::nullopt;
}

} // namespace velmora
