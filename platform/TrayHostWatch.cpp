// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/TrayHostWatch.h"

#include "platform/X11Windows.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace velmora {
namespace {

constexpr char WatcherPath[] = "/StatusNotifierWatcher";
// Only the watcher's first, start-up answer is waited for, and not for long.
constexpr int StartAnswerMs = 1000;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* c, const QByteArray& name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.constData()), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Adds StructureNotify to what this client hears of the window, keeping what it heard (Qt's own
// selection on the same connection). False when the window is gone.
bool hearStructureOf(xcb_connection_t* c, xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr),
        &std::free);
    if (!attributes)
        return false;
    if (attributes->your_event_mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY)
        return true;
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    Reply<xcb_generic_error_t> error(xcb_request_check(c, xcb_change_window_attributes_checked(
                                                              c, window, XCB_CW_EVENT_MASK, &mask)),
                                     &std::free);
    return !error;
}

// The value of a Properties.Get answer when it is a boolean; false for anything else.
bool booleanAnswer(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("v"))
        return false;
    const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QDBusMessage hostQuestion() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(TrayHostWatch::WatcherService), QString::fromLatin1(WatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(TrayHostWatch::WatcherService)
        << QStringLiteral("IsStatusNotifierHostRegistered");
    get.setAutoStartService(false);
    return get;
}

} // namespace

TrayHostWatch::TrayHostWatch(QObject* parent) : QObject(parent) {
    wayland_ = qGuiApp && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    watchTraySelection();
    watchStatusNotifierWatcher();
}

TrayHostWatch::~TrayHostWatch() {
    if (connection_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void TrayHostWatch::watchTraySelection() {
    // The tray of the screen Qt opened.
    const std::optional<x11::QtScreen> screen = x11::qtScreen();
    if (!screen)
        return;
    xcb_connection_t* c = screen->connection;
    const xcb_window_t root = screen->root;
    selection_ =
        internAtom(c, QByteArrayLiteral("_NET_SYSTEM_TRAY_S") + QByteArray::number(screen->number));
    managerAtom_ = internAtom(c, QByteArrayLiteral("MANAGER"));
    // A new tray announces itself to the root window's StructureNotify listeners.
    if (!selection_ || !managerAtom_ || !hearStructureOf(c, root))
        return;
    connection_ = c;
    root_ = root;
    QCoreApplication::instance()->installNativeEventFilter(this);
    readTrayOwner();
}

void TrayHostWatch::readTrayOwner() {
    xcb_connection_t* c = connection_;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr),
        &std::free);
    xcb_window_t window = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    // Its end comes as the DestroyNotify of its window; a window already gone is no tray.
    if (window != XCB_WINDOW_NONE && window != trayOwner_ && !hearStructureOf(c, window))
        window = XCB_WINDOW_NONE;
    trayOwner_ = window;
}

bool TrayHostWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!connection_ || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const bool before = xembed();
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (m->window != root_ || m->type != managerAtom_ || m->format != 32 ||
            m->data.data32[1] != selection_)
            return false;
        readTrayOwner();
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (trayOwner_ == XCB_WINDOW_NONE || d->window != trayOwner_)
            return false;
        trayOwner_ = XCB_WINDOW_NONE;
        readTrayOwner(); // a new tray may have taken the selection already
        break;
    }
    default:
        return false;
    }
    // Told from the event loop, after Qt has handled the same event for its own tray icon.
    if (before != xembed())
        QTimer::singleShot(0, this, &TrayHostWatch::changed);
    return false;
}

void TrayHostWatch::watchStatusNotifierWatcher() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return;
    busWatched_ = true;
    const QString service = QString::fromLatin1(WatcherService);
    auto* watcher =
        new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                watcherOwnerChanged(!newOwner.isEmpty());
            });
    const QString path = QString::fromLatin1(WatcherPath);
    bus.connect(service, path, service, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(hostRegistered()));
    bus.connect(service, path, service, QStringLiteral("StatusNotifierHostUnregistered"), this,
                SLOT(hostUnregistered()));
    // At start the answer is waited for (briefly), so that the first look knows.
    watcherOwned_ = bus.interface()->isServiceRegistered(service).value();
    if (watcherOwned_)
        hostRegistered_ = booleanAnswer(bus.call(hostQuestion(), QDBus::Block, StartAnswerMs));
}

void TrayHostWatch::watcherOwnerChanged(bool owned) {
    const bool before = statusNotifier();
    watcherOwned_ = owned;
    hostRegistered_ = false;
    ++hostQuestion_;
    if (owned)
        askForHost(); // a panel registers its host right after the watcher, or has it inside
    if (before != statusNotifier())
        emit changed();
}

void TrayHostWatch::askForHost() {
    const int question = ++hostQuestion_;
    auto* call =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(hostQuestion()), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, question](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (question != hostQuestion_ || !watcherOwned_)
                    return; // a later question or the watcher's end decides
                const bool before = statusNotifier();
                hostRegistered_ = booleanAnswer(w->reply());
                if (before != statusNotifier())
                    emit changed();
            });
}

void TrayHostWatch::hostRegistered() {
    if (!watcherOwned_ || hostRegistered_)
        return;
    ++hostQuestion_; // the signal is newer than any answer on its way
    hostRegistered_ = true;
    emit changed();
}

void TrayHostWatch::hostUnregistered() {
    // Another host may still be there: the watcher's answer decides.
    if (watcherOwned_)
        askForHost();
}

} // namespace velmora
