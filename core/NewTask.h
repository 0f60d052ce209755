// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Occurrences.h"
#include "core/Refusal.h"
#include "core/TaskFields.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

struct TaskRecord;

// A task as the user describes it, before it is written: the command line fills it from its
// options, the window from its fields. checkNewTask() says what is wrong with it, newTaskFields()
// gives the fields that go into the task file.

enum class TaskType { Alarm, Open, Shut, CountDown, Birthday };

// Ring modes of an alarm or birthday (RingOnce, -2, comes with the task fields).
constexpr int RingContinuous = -1;
constexpr int RingSilent = -3;

struct NewTask {
    TaskType type = TaskType::Alarm;
    QString title;
    // How it repeats, as the occurrence engine's cycle: Once (on `date` at `time`), EveryDays
    // (every `interval` days from `date`), EveryHours and EveryMinutes (every `interval` around
    // `time`), Weekly (on `weekdays`), Monthly (on `monthDay`), Yearly (on `month`-`day`),
    // CountDownEnd (a countdown ending on `date` at `time`), Birthday (`month`-`day`, lunar with
    // `lunar`, of `birthYear`, `ahead` days before), OfficialWorkdays and OfficialDaysOff.
    Cycle repeat = Cycle::Once;
    QDate date;
    QTime time;
    int interval = 0;
    QString weekdays; // digits 1 (Monday) to 7 (Sunday)
    int monthDay = 0;
    int month = 0;
    int day = 0;
    int birthYear = 0;
    bool lunar = false;
    // A lunar birthday in the leap month after `month`; refused, as such a month comes only in
    // some years.
    bool leapMonth = false;
    int ahead = 0;
    // The validity window of a repeating task.
    std::optional<std::pair<QDateTime, QDateTime>> valid;
    QString text; // an alarm's reminder text
    int ring = RingContinuous;
    QString sound; // a sound file; empty: the built-in ringtone
    bool speak = false;
    QString path;       // what an open task opens
    int action = 0;     // a power task's kind, 0 to 5
    int countdown = 60; // seconds of a power task's visible countdown
    // An alarm, countdown or birthday wakes the computer from sleep for its occurrence (the
    // task file's Wake, "1"); the other kinds never do.
    bool wake = false;
    // An alarm's ring rises from silence over this many seconds (the task file's FadeIn, 5 to
    // 60; 0 not), and its reminder text is read aloud after the spoken time (SpeakText, "1").
    int fadeIn = 0;
    bool speakText = false;

    friend bool operator==(const NewTask&, const NewTask&) = default;
};

// Whether a task of that type may wake the computer: alarms, countdowns and birthdays.
inline bool canWake(TaskType type) {
    return type == TaskType::Alarm || type == TaskType::CountDown || type == TaskType::Birthday;
}

// The element name of each type in the task file ("Alarm", …, "Birthday").
QString taskElementName(TaskType type);
// The title a task gets when the user gives none.
QString defaultTitle(const NewTask& task);

// What checkNewTask() asks of the file system; a test gives its own.
struct PathLookup {
    std::function<bool(const QString&)> isFile; // a regular file: a sound
    std::function<bool(const QString&)> exists; // anything: what an open task opens
};
// The file system itself.
const PathLookup& fileSystemPaths();

// Checks every rule a task must meet at the moment `now`: it has a time of day, a one-time task
// lies in the future, dates and days exist (no 30 February, no lunar day the year lacks, no leap
// month), weekday digits are 1 to 7, intervals are positive, the validity window is in order and
// ends in the future, the sound file and what an open task opens exist, and the task occurs at
// all. A refusal names the field of the task it concerns.
std::optional<Refusal> checkNewTask(const NewTask& task, const QDateTime& now,
                                    const PathLookup& paths = fileSystemPaths());

// The task's fields as the task file stores them, in the order they are written.
std::vector<std::pair<QString, QString>> newTaskFields(const NewTask& task, const QString& guid);

// The stored task read back as the user edits it, the reverse of newTaskFields(): what the file
// lacks or holds in no readable form among the fields the monitor does not need takes the
// editor's defaults. Nothing when the task is of no kind a NewTask describes, or has a fault
// (taskFault()).
std::optional<NewTask> decodeTask(const TaskRecord& record);
// The same without the fault check, for what the user typed and has not saved yet (the task
// dialog's draft): a form the monitor would refuse, such as 30 February, reads back as typed.
std::optional<NewTask> decodeTaskAsTyped(const TaskRecord& record);

// ---- reading what the user typed; each returns nothing for text that is not of the form ----

// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS".
std::optional<QDateTime> parseMoment(const QString& text);
// "HH:MM" or "HH:MM:SS".
std::optional<QTime> parseTime(const QString& text);
// "YYYY-MM-DD" as three numbers, without checking that the day exists.
std::optional<std::tuple<int, int, int>> parseDateParts(const QString& text);
// A whole decimal number, digits only with an optional "-".
std::optional<int> parseWholeNumber(const QString& text);

// Whether what an open task opens is a web address ("https://…", any "scheme://…", "www.…"),
// which is opened as it is, rather than a path, which must exist and is made absolute.
bool isWebAddress(const QString& text);

// Power actions by name: "shutdown" 0, "force-shutdown" 1, "sleep" 2, "hibernate" 3,
// "restart" 4, "logoff" 5.
std::optional<int> powerActionCode(const QString& name);

} // namespace velmora
