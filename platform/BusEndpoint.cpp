// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/BusEndpoint.h"

#include "platform/SessionBus.h"
#include "platform/SystemErrorText.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>
#include <algorithm>
#include <malloc.h>

namespace velmora {

// Turns method calls from the session bus into Qt signals, merging bursts on the way. Each
// exported slot counts its call and then arms the single-shot timer of its own notification; the
// timer's timeout stamps the time and emits the matching signal, so no receiver runs inside a bus
// call. A second, repeating timer runs only after a flood and waits for the calls to cease. Taking
// the bus name is separate from all this and can be done alone, before an endpoint exists.
std::function<void()> BusEndpoint::releaseMemory = [] {
    // Qt's bus thread holds each message in memory of its own allocator arena; the arenas keep
    // what a flood freed until they are told to give it back.
    malloc_trim(0);
};

BusEndpoint::BusEndpoint(QObject* parent) : QObject(parent) {
    connectNotification(reload_, &BusEndpoint::reloadDataRequested);
    connectNotification(settings_, &BusEndpoint::settingsChanged);
    connectNotification(widgets_, &BusEndpoint::widgetsChanged);
    connectNotification(close_, &BusEndpoint::closeRequested);
    close_.gapMs = 0; // ending is never held back
    floodEnd_.setInterval(1000);
    connect(&floodEnd_, &QTimer::timeout, this, [this] {
        // Two equal counts mean a whole tick without a call. With 300 more calls after the
        // 10000th, the first tick sees 10300 against 10000 and waits; the next finds both at 10300
        // and ends the flood.
        if (calls_ != callsSeen_) {
            callsSeen_ = calls_; // still pouring in
            return;
        }
        floodEnd_.stop();
        calls_ = callsSeen_ = 0;
        // An empty std::function would throw when called.
        if (releaseMemory)
            releaseMemory();
    });
}

void BusEndpoint::noteCall() {
    // Equality starts the timer once per flood; starting it again on later calls would keep
    // pushing its tick back.
    if (++calls_ == FloodCalls) {
        callsSeen_ = calls_;
        floodEnd_.start();
    }
}

void BusEndpoint::connectNotification(Notification& notification, void (BusEndpoint::*signal)()) {
    notification.timer.setSingleShot(true);
    connect(&notification.timer, &QTimer::timeout, this, [this, &notification, signal] {
        // Calls from here on ask for another run: what they announce may be newer than what
        // this run reads.
        notification.lastEmitted.start();
        emit(this->*signal)();
    });
}

void BusEndpoint::post(Notification& notification) {
    if (notification.timer.isActive())
        return; // already pending: it runs once for all
    // With a gap of 250 ms, a signal emitted 100 ms ago gives a wait of 150, one emitted 400 ms
    // ago gives 0, and so does one never emitted. Even 0 goes through the event loop.
    qint64 wait = 0;
    if (notification.lastEmitted.isValid())
        wait = std::max<qint64>(notification.gapMs - notification.lastEmitted.elapsed(), 0);
    notification.timer.start(int(wait));
}

namespace {

// The session bus could not be reached: why, in the user's words.
QString noBusText(const QDBusConnection& bus) {
    const QDBusError error = bus.lastError();
    return error.isValid() ? QStringLiteral("没有会话总线：") + busErrorText(error)
                           : QStringLiteral("没有会话总线");
}

} // namespace

bool BusEndpoint::registerOnSessionBus(QString* why) {
    if (sessionBusDisabled()) {
        *why = QStringLiteral("没有会话总线：未设置 DBUS_SESSION_BUS_ADDRESS");
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *why = noBusText(bus);
        return false;
    }
    // The object goes up before the name, so whoever sees the name appear finds the object already
    // there. Only slots marked Q_SCRIPTABLE are exported.
    if (!bus.registerObject(QString::fromLatin1(monitorbus::ObjectPath), this,
                            QDBusConnection::ExportScriptableSlots)) {
        *why = QStringLiteral("对象路径 %1 已被占用").arg(QLatin1String(monitorbus::ObjectPath));
        return false;
    }
    if (!bus.registerService(QString::fromLatin1(monitorbus::ServiceName))) {
        *why = busErrorText(bus.lastError());
        // Undoes the first step, so a failure leaves nothing registered.
        bus.unregisterObject(QString::fromLatin1(monitorbus::ObjectPath));
        return false;
    }
    return true;
}

BusEndpoint::NameClaim BusEndpoint::claimName(QString* why) {
    if (sessionBusDisabled()) {
        *why = QStringLiteral("没有会话总线：未设置 DBUS_SESSION_BUS_ADDRESS");
        return NameClaim::NoBus;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        *why = noBusText(bus);
        return NameClaim::NoBus;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(QString::fromLatin1(monitorbus::ServiceName),
                                         QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    // A request that failed says nothing about an owner, so it counts as no bus rather than as a
    // name taken.
    if (!reply.isValid()) {
        *why = busErrorText(reply.error());
        return NameClaim::NoBus;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return NameClaim::Claimed;
    *why = QStringLiteral("%1 is owned by another process")
               .arg(QLatin1String(monitorbus::ServiceName));
    return NameClaim::OwnedElsewhere;
}

void BusEndpoint::QzReLoadData() {
    noteCall();
    post(reload_);
}
void BusEndpoint::QzReSet() {
    noteCall();
    post(settings_);
}
void BusEndpoint::QzReTabel() {
    noteCall();
    post(widgets_);
}
// The slot has returned before closeRequested() is emitted, even with its gap of 0.
void BusEndpoint::Close() {
    noteCall();
    post(close_);
}

} // namespace velmora
