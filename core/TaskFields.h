// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <optional>
#include <utility>
#include <vector>

// Small rules shared by the schedule build and missed-task detection: how task fields convert
// and how days are compared.
namespace velmora {

// An integer field (CycleSet of cycles 2 to 4, Content of power and birthday tasks,
// AlarmBetween, SpeakTime): plain decimal with an optional sign, blanks around allowed.
std::optional<int> parseTaskInteger(const QString& text);

// A ring's rise from silence (FadeIn, seconds): 0 none, else 5 to 60. The file's text read
// forgivingly, as a ring is never kept silent over it: empty or not a number is no rise, and a
// number outside the range is brought into it.
inline constexpr int MinFadeIn = 5;
inline constexpr int MaxFadeIn = 60;
int fadeInSeconds(const QString& text);

// The serial of a date's midnight: whole days since 1899-12-30.
double daySerial(const QDate& date);

// A month or day of the month with two digits ("05").
QString twoDigits(int value);

// The time of day of a serial to whole seconds; the day part is dropped.
QTime timeOfDay(double serial);

// A task field that does not convert, or holds a value out of its range.
struct TaskFieldError {
    TaskFieldError(QString field, QString value, QString reason = {})
        : field(std::move(field)), value(std::move(value)), reason(std::move(reason)) {}
    QString field;
    QString value;
    QString reason; // what the field should hold, in Chinese; empty when its name says it
};

// What is wrong with a field, for the user: "CycleSet 的值“5”无效：每月的日子应为两位数字（01 到
// 31）", without the reason when there is none.
QString fieldFaultText(const QString& field, const QString& value, const QString& reason);

// The user's long time format without its time-zone part ("HH:mm:ss" in most locales): the
// form in which an alarm window shows its alarm time. "HH:mm:ss" when no hour is left.
QString longTimeFormat(const QLocale& locale = QLocale::system());
// Cleans a locale's time format for that use: the zone field goes with the brackets, commas and
// blanks around it, a day period Qt cannot write ("B") becomes AM/PM, other letters Qt would
// print as they are go; quoted text stays.
QString cleanTimeFormat(const QString& format);
// A time of day as text in that format, or as "HH:mm:ss" where the locale cannot read its own
// text back.
QString alarmTimeText(const QTime& time, const QLocale& locale = QLocale::system());
// Reads such a text back; falls back to "HH:mm:ss"; an invalid time when neither reads.
QTime parseAlarmTime(const QString& text, const QLocale& locale = QLocale::system());

// A task left out of a build or a detection run because one of its fields does not convert.
struct SkippedTask {
    int id = 0;     // position among the root's children
    QString title;  // the task's Title
    QString guid;   // the task's GUID
    QString field;  // the field that does not convert
    QString value;  // its text
    QString reason; // the TaskFieldError's reason
};

// One message naming every skipped task of a run, or an empty text when there is none.
QString describeSkippedTasks(const QString& file, const std::vector<SkippedTask>& skipped);

// A task that runs, but not quite as its fields ask.
struct TaskNote {
    QString title;
    QString guid;
    QString text; // what is wrong and what is done instead
};

// One message naming every such task, or an empty text when there is none.
QString describeTaskNotes(const QString& file, const std::vector<TaskNote>& notes);

// Whether an alarm's AlarmBetween is a ring mode: -1 ring until closed, -2 ring once, -3
// silent, N >= 1 ring again every N minutes.
inline bool isRingMode(int value) {
    return value >= -3 && value != 0;
}
inline constexpr int RingOnce = -2;

} // namespace velmora
