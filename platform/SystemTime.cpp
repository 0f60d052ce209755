// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SystemTime.h"

#include "platform/SystemErrorText.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace velmora {
namespace {

// Sets the computer's clock by one asynchronous call to the time service, with a direct system
// call as the second way. An attempt starts in setTime(), goes through replied() when the bus is
// connected, and passes to setDirectly() when the bus or the service cannot be reached. Every path
// ends in finish(), which clears the state of the attempt and emits the result. There is room for
// one attempt at a time, so wait for finished() before starting the next.
const QString Service = QStringLiteral("org.freedesktop.timedate1");
const QString Path = QStringLiteral("/org/freedesktop/timedate1");
const QString Interface = QStringLiteral("org.freedesktop.timedate1");
// Long enough for the user to read the password dialog and answer it.
constexpr int CallTimeoutMs = 5 * 60 * 1000;

bool isOneOf(const QString& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names)
        if (name == QLatin1String(candidate))
            return true;
    return false;
}

} // namespace

SystemClockSetter::SystemClockSetter(QObject* parent)
    : SystemClockSetter(QDBusConnection::systemBus(),
                        isMachineSystemBus(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"))
                            ? DirectSetter(&SystemClockSetter::setRealtimeClock)
                            : DirectSetter(),
                        parent) {}

SystemClockSetter::SystemClockSetter(const QDBusConnection& bus, DirectSetter direct,
                                     QObject* parent)
    : QObject(parent), bus_(bus), direct_(std::move(direct)) {}

// Compares the exact text: any other spelling counts as a foreign bus, which just takes the direct
// way out of use.
bool SystemClockSetter::isMachineSystemBus(const QByteArray& address) {
    return address.isEmpty() || address == "unix:path=/var/run/dbus/system_bus_socket" ||
           address == "unix:path=/run/dbus/system_bus_socket";
}

int SystemClockSetter::setRealtimeClock(qint64 utcUsec) {
    timespec ts{};
    // Splits microseconds into seconds and nanoseconds: 1700000000250000 becomes 1700000000 s and
    // 250000000 ns.
    ts.tv_sec = time_t(utcUsec / 1000000);
    ts.tv_nsec = long(utcUsec % 1000000) * 1000;
    return ::clock_settime(CLOCK_REALTIME, &ts) == 0 ? 0 : errno;
}

void SystemClockSetter::setTime(std::function<qint64()> utcUsecNow) {
    busy_ = true;
    target_ = std::move(utcUsecNow);
    if (!bus_.isConnected()) {
        const QString why = bus_.lastError().message();
        // Put off to the event loop so that finished() is never emitted inside setTime(). With
        // `this` as context the call is dropped when the setter is deleted first.
        QTimer::singleShot(0, this, [this, why] { setDirectly(why); });
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("SetTime"));
    // An absolute time; the service may ask the user for a password meanwhile and counts the
    // time spent waiting for the answer.
    call << qlonglong(target_()) << false << true;
    call.setInteractiveAuthorizationAllowed(true);
    // The default bus timeout would run out while the user is still typing. As a child of the
    // setter, the watcher goes with it, and no reply reaches a deleted object.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &SystemClockSetter::replied);
}

void SystemClockSetter::replied(QDBusPendingCallWatcher* watcher) {
    // Not a plain delete: the watcher is still emitting the signal that led here.
    watcher->deleteLater();
    const QDBusPendingReply<> reply = *watcher;
    if (!reply.isError()) {
        // SetTime answers with nothing; an answer with something in it is not the time service's.
        const QString signature = reply.reply().signature();
        if (!signature.isEmpty())
            finish({SetClockOutcome::Failed,
                    QStringLiteral("时间服务的回答类型不对（%1）").arg(signature)});
        else
            finish({SetClockOutcome::Set, {}});
        return;
    }
    const QDBusError error = reply.error();
    const QString name = error.name();
    // The name or the message is enough, so a refusal under another error name is still recognised
    // by its text.
    if (name == QLatin1String("org.freedesktop.timedate1.AutomaticTimeSyncEnabled") ||
        error.message().contains(QLatin1String("Automatic time synchronization is enabled")))
        finish({SetClockOutcome::AutomaticSync, error.message()});
    else if (isOneOf(name, {"org.freedesktop.DBus.Error.AccessDenied",
                            "org.freedesktop.DBus.Error.AuthFailed",
                            "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                            "org.freedesktop.PolicyKit1.Error.NotAuthorized",
                            "org.freedesktop.PolicyKit1.Error.Cancelled"}))
        finish({SetClockOutcome::NotAuthorized, error.message()});
    else if (isOneOf(name, {"org.freedesktop.DBus.Error.ServiceUnknown",
                            "org.freedesktop.DBus.Error.NameHasNoOwner",
                            "org.freedesktop.DBus.Error.UnknownObject",
                            "org.freedesktop.DBus.Error.UnknownInterface",
                            "org.freedesktop.DBus.Error.UnknownMethod",
                            "org.freedesktop.DBus.Error.Disconnected"}))
        setDirectly(error.message());
    else
        finish({SetClockOutcome::Failed, busErrorText(error)});
}

void SystemClockSetter::setDirectly(const QString& why) {
    if (!direct_) {
        finish({SetClockOutcome::NoTimeService, why});
        return;
    }
    // Asked for at this point, since a bus call may have taken time before it failed.
    const int error = direct_(target_());
    if (error == 0)
        finish({SetClockOutcome::Set, {}});
    else if (error == EPERM || error == EACCES)
        finish({SetClockOutcome::NoTimeService, why});
    else
        finish({SetClockOutcome::Failed, systemErrorText(error)});
}

void SystemClockSetter::finish(const SetClockResult& result) {
    // The state is cleared before the signal, so that a slot may call setTime() again at once;
    // clearing it afterwards would wipe out that new attempt.
    busy_ = false;
    target_ = {};
    emit finished(result);
}

} // namespace velmora
