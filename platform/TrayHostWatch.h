// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>
#include <cstdint>

struct xcb_connection_t;

namespace velmora {

// Whether the desktop has a notification area, told as soon as its owner comes or goes; nothing
// is looked at in between. Two kinds are watched:
// - the XEmbed tray of X11: the owner of the selection _NET_SYSTEM_TRAY_S<screen>, which
//   announces itself by a MANAGER client message on the root window and whose window is
//   destroyed when it ends;
// - a StatusNotifierWatcher on the session bus (org.kde.StatusNotifierWatcher) that has a host
//   to show the items, told by the name's owner changes and the watcher's host signals.
class TrayHostWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static constexpr char WatcherService[] = "org.kde.StatusNotifierWatcher";

    explicit TrayHostWatch(QObject* parent = nullptr);
    ~TrayHostWatch() override;

    // An XEmbed tray owns its selection now.
    bool xembed() const { return trayOwner_ != 0; }
    // A StatusNotifierWatcher runs with a host.
    bool statusNotifier() const { return watcherOwned_ && hostRegistered_; }
    bool present() const { return xembed() || statusNotifier(); }
    // Whether a notification area could appear in this session later: an X display, or a
    // Wayland session with a bus to watch (not Qt's offscreen platform, say).
    bool canAppear() const { return connection_ != nullptr || (busWatched_ && wayland_); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // Either kind came or went; present() tells the new state.
    void changed();

private:
    void watchTraySelection();
    void readTrayOwner();
    void watchStatusNotifierWatcher();
    void watcherOwnerChanged(bool owned);
    void askForHost();

private slots:
    void hostRegistered();
    void hostUnregistered();

private:
    // Qt's own connection to the display, when the platform is xcb.
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t selection_ = 0;
    std::uint32_t managerAtom_ = 0;
    std::uint32_t trayOwner_ = 0;

    bool busWatched_ = false;
    bool wayland_ = false;
    bool watcherOwned_ = false;
    bool hostRegistered_ = false;
    // Counts the questions for the host, so that an answer to an earlier one is not taken.
    int hostQuestion_ = 0;
};

} // namespace velmora
