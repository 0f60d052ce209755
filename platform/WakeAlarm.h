// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>

namespace velmora {

// The hardware clock's wake alarm, set and cleared by the wake alarm helper
// (velmora-wakealarm) run as root through pkexec, which polkit allows the user at the machine
// without a password. Nothing waits for the helper: `done` is called from the event loop when it
// has ended, or when it has not ended within the deadline (it is then killed, where it may be).

// How the helper ended: ok, else why not, in the user's words.
struct WakeAlarmOutcome {
    bool ok = false;
    QString problem;
    // The helper did not end within the deadline: it may still have done what it was asked.
    bool timedOut = false;
};

inline constexpr std::chrono::milliseconds WakeAlarmDeadline{2000};

// Runs `pkexec HELPER set EPOCH` (or `clear EPOCH`: only while the wake alarm still holds EPOCH)
// for the helper at `helperPath`; pkexec is looked up in PATH.
void setWakeAlarm(const QString& helperPath, qint64 epoch,
                  const std::function<void(const WakeAlarmOutcome&)>& done);
void clearWakeAlarm(const QString& helperPath, qint64 epoch,
                    const std::function<void(const WakeAlarmOutcome&)>& done);

} // namespace velmora
