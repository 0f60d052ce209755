// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

class QDBusPendingCallWatcher;

namespace velmora {

// How an attempt to set the computer's clock ended.
enum class SetClockOutcome {
    Set,           // the clock shows the new time
    AutomaticSync, // the system keeps the time itself (network time synchronisation is on)
    NotAuthorized, // the user or the system's policy did not allow it
    NoTimeService, // no time service on the system bus, and this process may not set it itself
    Failed,        // anything else; detail says what
};

struct SetClockResult {
    SetClockOutcome outcome = SetClockOutcome::Failed;
    QString detail; // the service's or the system's own words
};

// Sets the computer's clock: through systemd's time service on the system bus
// (org.freedesktop.timedate1.SetTime, with interactive authorisation, so that the desktop asks
// for a password when the policy wants one); when the bus has no such service, directly with
// clock_settime where this process may. Never waits: finished() follows from the event loop.
class SystemClockSetter : public QObject {
    Q_OBJECT

public:
    // Sets the clock directly to a UTC time in microseconds; 0 or an errno value.
    using DirectSetter = std::function<int(qint64 utcUsec)>;

    // The system bus; the direct way only while that bus is the machine's own (a private system
    // bus given by DBUS_SYSTEM_BUS_ADDRESS, as in tests, never leads to the real clock).
    explicit SystemClockSetter(QObject* parent = nullptr);
    // This bus and this direct way (none: there is no direct way).
    SystemClockSetter(const QDBusConnection& bus, DirectSetter direct, QObject* parent = nullptr);

    // Starts setting the clock. `utcUsecNow` gives the time to set at the moment it is called
    // (so that it can count the time passing since the network answered); it is called once
    // per attempt.
    void setTime(std::function<qint64()> utcUsecNow);
    bool busy() const { return busy_; }

    // Whether a system bus address (the value of DBUS_SYSTEM_BUS_ADDRESS) is the machine's
    // own: unset, empty or the standard socket.
    static bool isMachineSystemBus(const QByteArray& address);
    // clock_settime(CLOCK_REALTIME).
    static int setRealtimeClock(qint64 utcUsec);

signals:
    void finished(const SetClockResult& result);

private:
    void replied(QDBusPendingCallWatcher* watcher);
    void finish(const SetClockResult& result);
    // No time service: the direct way, if there is one.
    void setDirectly(const QString& why);

    QDBusConnection bus_;
    DirectSetter direct_;
    std::function<qint64()> target_;
    bool busy_ = false;
};

} // namespace velmora
