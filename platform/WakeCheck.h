// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace velmora {

// Whether this machine can wake itself for a task at all, found out without trying: the
// monitor sets the hardware clock's wake alarm through the wake alarm helper run as root by
// pkexec, which polkit allows only for an installed helper, when logind says the machine is
// about to sleep. Each of these can be missing, and a task dialog says so beside its flag.

// Where each of those is looked for; tests point them at their own files and bus.
struct WakeCheckPlaces {
    QString helper; // this install's wake alarm helper (beside the monitor)
    QString policyFolder = QStringLiteral("/usr/share/polkit-1/actions");
    QString wakeAlarm = QStringLiteral("/sys/class/rtc/rtc0/wakealarm");
    // The system bus's address; empty: the system bus as D-Bus finds it.
    QString systemBus;
    // The folders pkexec is looked for in, as PATH lists them; empty: this process's PATH.
    QString searchPath;
};

enum class WakeObstacle {
    NoWakeClock, // no hardware clock with a wake alarm
    NoLogind,    // nobody says when the machine sleeps
    NoPkexec,    // nothing runs the helper as root
    NoHelper,    // the helper is not beside the monitor
    NoPolicy,    // polkit has no action for this install's helper (a portable folder)
};

// What stands in the way, in the order above; empty when waking can work.
std::vector<WakeObstacle> wakeObstacles(const WakeCheckPlaces& places);
// The user's words for one obstacle.
QString wakeObstacleText(WakeObstacle obstacle, const WakeCheckPlaces& places);
// All of them in one line ("；" between), empty when there is none.
QString wakeObstaclesText(const std::vector<WakeObstacle>& obstacles,
                          const WakeCheckPlaces& places);

// Looks on a worker thread (a few small files and one question to the system bus, answered
// within a second) and hands the text of wakeObstaclesText() to `done` on the main thread,
// unless `context` has gone by then.
void checkWake(QObject* context, WakeCheckPlaces places, std::function<void(const QString&)> done);

} // namespace velmora
