// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/schedule/DayTable.h"
#include "monitor/schedule/Dispatcher.h"
#include "monitor/schedule/RunWrites.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

namespace velmora {

class IniFile;
class TaskFile;

// The task behind an open action, so that a failure to open it can be kept with the task.
struct OpenedTask {
    TaskRef ref;
    QString title;
    QString content;
    QString workDate;  // the day of the occurrence, as a serial in the task file's text form
    QString workTime;  // its moment, likewise
    bool once = false; // a one-time task, retired as done when it fired
};

// What a due task does; the main window carries it out.
class TaskActions {
public:
    virtual ~TaskActions() = default;
    // AlarmTime is the moment the occurrence rang (for a task due every N minutes or hours,
    // the second of this ring, not the task's start).
    virtual void AlarmWork(const QString& Title, const QDateTime& AlarmTime, int SpeakTimeBool,
                           int AlarmBetween, const QString& Content, const QString& Music) = 0;
    // An alarm task with what it asks beyond the window's fields; without its own handling the
    // extras are left out.
    virtual void AlarmTaskWork(const QString& Title, const QDateTime& AlarmTime, int SpeakTimeBool,
                               int AlarmBetween, const QString& Content, const QString& Music,
                               const AlarmExtras& extras) {
        (void)extras;
        AlarmWork(Title, AlarmTime, SpeakTimeBool, AlarmBetween, Content, Music);
    }
    virtual void OpenWork(int SpeakTimeBool, const QString& Path, const OpenedTask& task) = 0;
    virtual void ShutWork(int SpeakTimeBool, int Ahead, int LeiXing) = 0;
    // Content is the days of notice; Calendar tells a lunar date of birth.
    virtual void BirthDayAlarm(const QString& Title, const BirthDate& CycleSet,
                               const QDateTime& AlarmTime, int Content, bool Calendar,
                               int SpeakTimeBool, int AlarmBetween, const QString& Music) = 0;
};

// Fires the rows that come due, run by run: opens the windows, retires one-time tasks in the
// task file and records handled occurrences in Log.ini.
class TaskDispatch {
public:
    TaskDispatch(TaskFile& file, IniFile& log, TaskActions& actions);

    // One run at `now`. What went wrong (an action that failed, a write that could not be made,
    // a task that runs not quite as it asks) is named in the returned text, empty when there is
    // nothing new to tell; the rows' fields were converted when the table was built.
    struct Result {
        DueRows::Run run;
        QString problems;
    };
    Result DispatchTimerProc(const DayTable& table, const QDateTime& now,
                             std::optional<qint64> monotonicMs = std::nullopt);

    DueRows& dueRows() { return due_; }

private:
    // `moment` is the second at which the row came due.
    void fire(const DayRow& row, const QDateTime& moment, const QDateTime& now);
    void retire(const DayRow& row);
    void record(const DayRow& row, const QDateTime& now);
    // Names a task that runs not quite as its fields ask, once while the monitor runs.
    void note(const DayRow& row, const QString& text);
    // The row's ring mode; one that is not a ring mode rings once and is named.
    int ringMode(const DayRow& row);

    TaskFile& file_;
    IniFile& log_;
    TaskActions& actions_;
    DueRows due_;
    RunWrites writes_; // what the run retires and marks, written at its end
    std::vector<TaskNote> notes_;
    QSet<QString> noted_; // tasks named once for the whole run of the monitor
};

} // namespace velmora
