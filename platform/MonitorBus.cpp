#include "platform/MonitorBus.h"

#include "platform/BusEndpoint.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace velmora {

bool notifyMonitor(const QString& notification) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(BusEndpoint::ServiceName), QString::fromLatin1(BusEndpoint::ObjectPath),
        QString::fromLatin1(BusEndpoint::ServiceName), notification);
    call.setAutoStartService(false);
    // The monitor only queues the notification, so its answer comes at once; waiting for it
    // makes sure the call has left before this process ends.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace velmora
