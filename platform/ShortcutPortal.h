// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace velmora {

// One shortcut as the program asks the desktop for it.
struct PortalShortcut {
    QString id;          // the program's own name for it, given back on activation
    QString description; // what it does, shown by the desktop
    QString trigger;     // the preferred trigger in the portal's syntax ("CTRL+F3"); may be empty
};

// Shortcut id -> how the desktop says it is triggered (its `trigger_description`; empty when the
// desktop gave none, for example while the user has not assigned one).
using PortalTriggers = QMap<QString, QString>;

// Global shortcuts through the desktop's GlobalShortcuts portal (org.freedesktop.portal.Desktop
// on the session bus), where a Wayland compositor keeps programs from grabbing keys. Everything
// is asynchronous: bind() creates a session with the shortcuts in its options and, where the
// portal needs it, binds them in a second request; the outcome comes as bound() with the
// shortcuts the desktop's answer lists (only those count: the list may be partial or empty) or
// failed(); a later bind() closes the session and starts over (the way to rebind after the user
// changed a hotkey). Activated shortcuts of the current session come as
// activated(id), the desktop's later changes of their triggers as changed().
class ShortcutPortal : public QObject {
    Q_OBJECT
public:
    static constexpr char Service[] = "org.freedesktop.portal.Desktop";
    static constexpr char ObjectPath[] = "/org/freedesktop/portal/desktop";
    static constexpr char Interface[] = "org.freedesktop.portal.GlobalShortcuts";

    enum class Failure {
        NoBus,    // no session bus
        NoPortal, // no portal, or one without global shortcuts
        Refused,  // the desktop (or the user) declined the session or the shortcuts
    };

    explicit ShortcutPortal(QDBusConnection bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
    ~ShortcutPortal() override;
    ShortcutPortal(const ShortcutPortal&) = delete;
    ShortcutPortal& operator=(const ShortcutPortal&) = delete;

    void bind(const QList<PortalShortcut>& shortcuts);
    // Whether BindShortcuts is still to be asked after the session's answer: not when the answer
    // lists every shortcut, nor from a first-version portal whose answer lists shortcuts at all
    // (it registers them at the session's creation only; its BindShortcuts just opens the
    // desktop's settings).
    static bool needsBindShortcuts(uint version, bool answerListsShortcuts, bool allListed);
    // Ends the session (its shortcuts stop); an answer still on its way is ignored.
    void close();

signals:
    void bound(const velmora::PortalTriggers& triggers);
    void changed(const velmora::PortalTriggers& triggers);
    void failed(velmora::ShortcutPortal::Failure failure, const QString& detail);
    void activated(const QString& id);

private slots:
    void onResponse(const QDBusMessage& message);
    void onActivated(const QDBusMessage& message);
    void onShortcutsChanged(const QDBusMessage& message);

private:
    enum class Step { Idle, Version, CreateSession, BindShortcuts, Bound };
    // Asks for a request whose answer comes by the Response signal on its handle.
    void request(Step step, const QString& method, const QList<QVariant>& arguments,
                 const QString& token);
    void expectResponseAt(const QString& path);
    void dropResponseWatch();
    void createSession();
    void bindShortcuts();
    QVariant shortcutList() const; // shortcuts_ as a(sa{sv})
    void fail(Failure failure, const QString& detail);
    QString nextToken();

    QDBusConnection bus_;
    Step step_ = Step::Idle;
    QList<PortalShortcut> shortcuts_;
    uint version_ = 1;     // of the portal's interface
    QString session_;      // the session handle while one is open
    QString responsePath_; // the request handle whose Response is awaited
    quint64 generation_ = 0;
    int tokens_ = 0;
};

} // namespace velmora
