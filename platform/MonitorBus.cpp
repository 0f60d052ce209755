// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/MonitorBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>

namespace velmora {
namespace {

// Builds the call without sending it; the callers choose whether to block, watch for the reply or
// ignore it.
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
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new change is not handled.
    return {};
}

// Asks the bus and blocks until it answers. A failed query yields a default-constructed value, so
// an error reads as not running.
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
    // With no monitor running the bus answers with an error message, and a time-out after 3000 ms
    // gives one too; both return false.
    return reply.type() == QDBusMessage::ReplyMessage;
}

namespace {

// The calls of notifyMonitorLater() not yet answered.
QList<QDBusPendingCallWatcher*>& unansweredNotifications() {
    // Holds plain pointers: the finished handler below takes each watcher out before its deferred
    // deletion happens, so an entry still listed can be used.
    static QList<QDBusPendingCallWatcher*> calls;
    return calls;
}

} // namespace

void notifyMonitorLater(MonitorChange change, QObject* context, std::function<void(bool)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Queued even though the outcome is already known, so that done never runs inside this
        // call, just as when a monitor answers.
        if (done && context)
            QMetaObject::invokeMethod(
                context, [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    // The watcher lives as long as the application, so the call leaves the list whatever
    // happens to `context`.
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(monitorCall(monitorMethod(change)), 3000), QCoreApplication::instance());
    unansweredNotifications().append(watcher);
    // The watcher can outlive the context, so the guard is what keeps done from running after the
    // context is gone.
    QPointer<QObject> guard(context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [guard, done = std::move(done)](QDBusPendingCallWatcher* w) {
                         // Deletion is deferred because the watcher is still emitting its signal
                         // here.
                         w->deleteLater();
                         unansweredNotifications().removeOne(w);
                         if (done && guard)
                             done(w->reply().type() == QDBusMessage::ReplyMessage);
                     });
}

void finishMonitorNotifications(int deadlineMs) {
    const QDeadlineTimer deadline(deadlineMs);
    // Each call has its own time-out of 3 s, so every wait ends.
    const QList<QDBusPendingCallWatcher*> calls = unansweredNotifications();
    for (QDBusPendingCallWatcher* call : calls)
        if (!deadline.hasExpired() && unansweredNotifications().contains(call))
            call->waitForFinished();
    // Calls left over when the deadline has passed are forgotten here; if one is answered later,
    // its removeOne() finds nothing and does no harm.
    unansweredNotifications().clear();
}

MonitorPresence::MonitorPresence(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Set directly rather than through set(): nobody can be connected to changed() during
        // construction, so callers must read known() first.
        known_ = true; // no bus, no monitor to reach
        return;
    }
    const QString name = QString::fromLatin1(monitorbus::ServiceName);
    // Watching first, then asking: no change can fall between the two.
    auto* watcher =
        new QDBusServiceWatcher(name, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // If the monitor appears while NameHasOwner is under way, this notice sets running
                // to true, and an older false in the reply must not undo it. An empty new owner
                // means that the name was given up.
                ownerChangeSeen_ = true;
                set(!newOwner.isEmpty());
            });
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << name;
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (ownerChangeSeen_)
            return;
        const QDBusPendingReply<bool> reply = *w;
        set(reply.isValid() && reply.value());
    });
}

// The first answer is emitted even when it is false, because known_ is still false then;
// afterwards a repeated value is dropped. Answers false, false, true thus emit false and then
// true.
void MonitorPresence::set(bool running) {
    if (known_ && running == running_)
        return;
    known_ = true;
    running_ = running;
    emit changed(running);
}

bool askMonitorToClose() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // No reply is read, so true means only that the message was handed to the bus, not that the
    // monitor has ended.
    return bus.send(monitorCall(QString::fromLatin1(monitorbus::CloseMethod)));
}

void askMonitorHotkeyNote(QObject* context, std::function<void(const QString&)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return done(QString());
    // The context is the watcher's parent and also the connection's receiver, so destroying it
    // drops the pending answer together with done.
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(monitorCall(QString::fromLatin1(monitorbus::HotkeyNoteMethod)), 3000),
        context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         const QDBusPendingReply<QString> reply = *w;
                         // An error, a time-out or a reply that is not a string makes the reply
                         // invalid, and each is reported as an empty note.
                         done(reply.isValid() ? reply.value() : QString());
                     });
}

} // namespace velmora
