#include "platform/BusEndpoint.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>

namespace velmora {

BusEndpoint::BusEndpoint(QObject* parent) : QObject(parent) {}

bool BusEndpoint::registerOnSessionBus(QString* why) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *why = bus.lastError().message();
        if (why->isEmpty())
            *why = QStringLiteral("no session bus");
        return false;
    }
    if (!bus.registerObject(QString::fromLatin1(monitorbus::ObjectPath), this,
                            QDBusConnection::ExportScriptableSlots)) {
        *why = QStringLiteral("object path %1 is taken").arg(QLatin1String(monitorbus::ObjectPath));
        return false;
    }
    if (!bus.registerService(QString::fromLatin1(monitorbus::ServiceName))) {
        *why = bus.lastError().message();
        bus.unregisterObject(QString::fromLatin1(monitorbus::ObjectPath));
        return false;
    }
    return true;
}

BusEndpoint::NameClaim BusEndpoint::claimName(QString* why) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        *why = bus.lastError().message();
        if (why->isEmpty())
            *why = QStringLiteral("no session bus");
        return NameClaim::NoBus;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(QString::fromLatin1(monitorbus::ServiceName),
                                         QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        *why = reply.error().message();
        return NameClaim::NoBus;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return NameClaim::Claimed;
    *why = QStringLiteral("%1 is owned by another process")
               .arg(QLatin1String(monitorbus::ServiceName));
    return NameClaim::OwnedElsewhere;
}

void BusEndpoint::post(void (BusEndpoint::*signal)()) {
    QMetaObject::invokeMethod(
        this, [this, signal] { emit(this->*signal)(); }, Qt::QueuedConnection);
}

void BusEndpoint::QzReLoadData() {
    post(&BusEndpoint::reloadDataRequested);
}
void BusEndpoint::QzReSet() {
    post(&BusEndpoint::settingsChanged);
}
void BusEndpoint::QzReTabel() {
    post(&BusEndpoint::widgetsChanged);
}
void BusEndpoint::Close() {
    post(&BusEndpoint::closeRequested);
}

} // namespace velmora
