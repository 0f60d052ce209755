// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace velmora {

class Clock;
class IniFile;
class SleepWatch;
class TaskFile;

// Wakes the computer from sleep for the tasks that ask it (Wake "1"). The monitor holds a delay
// lock from logind all the time it is awake; when the machine is about to sleep (or hibernate)
// it asks the wake alarm helper to set the hardware clock's wake alarm a minute before the
// earliest next occurrence of a waking task in the task file as it is then, and lets the sleep
// go on once the helper has answered, failed or not answered within its deadline. After the wake
// it clears the alarm it set (the helper leaves any other) and takes the lock again; the task
// rings at its second through the monitor's usual wake handling. A task added while awake needs
// nothing: the tasks are asked for when the sleep comes.
//
// When the helper is missing or refused, the user is told once a run, and the reason is recorded
// for the manager (core/WakeTime: recordWakeProblem()).
class WakeForAlarms : public QObject {
    Q_OBJECT

public:
    // `tasks`: the task file as it is when the sleep comes (the monitor's own document, read
    // again when the file changed), null when it does not read; `programFolder`: where the
    // helper velmora-wakealarm lies, beside the monitor; `log`: Log.ini, whose marks skip an
    // occurrence.
    using Tasks = std::function<TaskFile*()>;
    WakeForAlarms(const Clock& clock, Tasks tasks, QString programFolder, const IniFile& log,
                  QObject* parent = nullptr);

    // The wake alarm set for the sleep under way, if any.
    std::optional<qint64> alarmSet() const { return set_; }

signals:
    // The user is to be told that this computer cannot be woken, and why (once a run).
    void cannotWake(const QString& text);

private:
    void aboutToSleep();
    void resumed();

    const Clock& clock_;
    Tasks tasks_;
    QString helper_; // the wake alarm helper's path
    const IniFile& log_;
    SleepWatch* watch_ = nullptr;
    bool sleeping_ = false;
    bool setting_ = false;      // the helper is setting the alarm
    bool clearWhenSet_ = false; // the machine woke before the helper answered
    std::optional<qint64> set_; // the alarm this monitor set and has not cleared
    bool told_ = false;
};

} // namespace velmora
