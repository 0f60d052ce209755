// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/MonitorBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace velmora {
namespace {

QDBusMessage monitorCall(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(monitorbus::ServiceName), QString::fromLatin1(monitorbus::ObjectPath),
        QString::fromLatin1(monitorbus::Interface), method);
    // A monitor that is not running is not started by the bus.
    call.setAutoStartService(false);
    return call;
}

} // namespace

QString monitorMethod(MonitorChange change) {
    switch (change) {
    case MonitorChange::TaskFile:
        return QStringLiteral("QzReLoadData");
    case MonitorChange::Settings:
        return QStringLiteral("QzReSet");
    case MonitorChange::Widgets:
        return QStringLiteral("QzReTabel");
    }
    return {};
}

bool isMonitorRunning() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()
               ->isServiceRegistered(QString::fromLatin1(monitorbus::ServiceName))
               .value();
}

bool notifyMonitor(MonitorChange change) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The monitor only queues the notification, so its answer comes at once; waiting for it
    // makes sure the call has left before this process ends.
    const QDBusMessage reply = bus.call(monitorCall(monitorMethod(change)), QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool askMonitorToClose() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    return bus.send(monitorCall(QString::fromLatin1(monitorbus::CloseMethod)));
}

void askMonitorHotkeyNote(QObject* context, std::function<void(const QString&)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return done(QString());
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(monitorCall(QString::fromLatin1(monitorbus::HotkeyNoteMethod)), 3000),
        context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         const QDBusPendingReply<QString> reply = *w;
                         done(reply.isValid() ? reply.value() : QString());
                     });
}

} // namespace velmora
