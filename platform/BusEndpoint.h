#pragma once

#include "platform/MonitorBus.h"

#include <QObject>
#include <QString>

namespace velmora {

// The monitor's side of its bus contract (platform/MonitorBus.h): it claims the name and serves
// the object there, with one method per notification named as monitorMethod() names them, and
// Close. A call only queues the notification for the user-interface thread and returns at once;
// the matching signal is emitted when the event loop takes it up.
class BusEndpoint : public QObject {
    Q_OBJECT
    // moc takes a literal only: monitorbus::Interface (a test holds the two together).
    Q_CLASSINFO("D-Bus Interface", "com.velmora.TikoraJk")

public:
    explicit BusEndpoint(QObject* parent = nullptr);

    // Claims the name and serves the object. On failure `why` says what is missing.
    bool registerOnSessionBus(QString* why);

    // Claims the name alone, before anything else runs: the single-instance guard when no lock
    // file can be had. The name is not queued for: it is ours now or it is not.
    enum class NameClaim { Claimed, OwnedElsewhere, NoBus };
    static NameClaim claimName(QString* why);

public slots:
    Q_SCRIPTABLE void QzReLoadData();
    Q_SCRIPTABLE void QzReSet();
    Q_SCRIPTABLE void QzReTabel();
    Q_SCRIPTABLE void Close();

signals:
    void reloadDataRequested();
    void settingsChanged();
    void widgetsChanged();
    void closeRequested();

private:
    void post(void (BusEndpoint::*signal)());
};

} // namespace velmora
