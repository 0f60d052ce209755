// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/MonitorBus.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace velmora {

// The monitor's side of its bus contract (platform/MonitorBus.h): it claims the name and serves
// the object there, with one method per notification named as monitorMethod() names them, and
// Close. A call only marks its notification pending and returns at once; the matching signal is
// emitted when the event loop takes it up. However many calls come meanwhile, a pending
// notification is emitted once, and a notification is emitted at most once per MinimumGapMs:
// a flood of calls costs a check each and the files are read a few times a second at most, so
// the due tasks keep their second and every call is answered at once.
//
// The calls must never pile up: each waiting call holds its message, and once the messages held
// pass libdbus's limit the connection stops reading; it is switched on again from the thread
// that frees the last of them, which Qt's connection thread never learns of ("Socket notifiers
// cannot be enabled or disabled from another thread"), and the monitor is deaf for good.
class BusEndpoint : public QObject {
    Q_OBJECT
    // moc takes a literal only: monitorbus::Interface (a test holds the two together).
    Q_CLASSINFO("D-Bus Interface", "com.velmora.TikoraJk")

public:
    static constexpr int MinimumGapMs = 250;
    // After a flood of calls (FloodCalls or more), once a second has passed without one: gives
    // the memory their messages took back to the system. Replaceable for tests.
    static std::function<void()> releaseMemory;
    static constexpr int FloodCalls = 10000;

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
    // How the global hotkeys stand where the configured combinations do not tell it all (the
    // desktop's own assignment in a Wayland session, or why there are none); usually empty.
    Q_SCRIPTABLE QString HotkeyNote() { return hotkeyNote_; }

public:
    void setHotkeyNote(const QString& note) { hotkeyNote_ = note; }

signals:
    void reloadDataRequested();
    void settingsChanged();
    void widgetsChanged();
    void closeRequested();

private:
    // One kind of notification: pending while its timer runs.
    struct Notification {
        QTimer timer;
        QElapsedTimer lastEmitted;
        int gapMs = MinimumGapMs;
    };
    void connectNotification(Notification& notification, void (BusEndpoint::*signal)());
    static void post(Notification& notification);
    // Counts a call; after a flood of them, once a second has passed without one, the memory
    // that their messages took goes back to the system.
    void noteCall();

    Notification reload_, settings_, widgets_, close_;
    QString hotkeyNote_;
    QTimer floodEnd_;
    int calls_ = 0;
    int callsSeen_ = 0;
};

} // namespace velmora
