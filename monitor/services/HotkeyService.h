// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/services/HotkeyRoute.h"

#include <QObject>

namespace velmora {

class GlobalHotkeys;
class ShortcutPortal;

// The monitor's two global hotkeys by the route the session allows (HotkeyRoute): X11 grabs, or
// the desktop's GlobalShortcuts portal in a Wayland session. A press comes as activated() with
// the id registerHotkeys() gave for it, whichever route it took.
class HotkeyService : public QObject {
    Q_OBJECT
public:
    // The ids of the hotkeys held through the portal (X11 grabs number theirs from 1 up).
    static constexpr int PortalTrayId = 0x10001;
    static constexpr int PortalSpeakTimeId = 0x10002;

    HotkeyService(bool waylandSession, QObject* parent = nullptr);
    ~HotkeyService() override;

    struct Ids {
        int tray = 0; // 0: not available
        int speakTime = 0;
    };
    // Takes the two configured shortcut codes. Through the portal the desktop is asked in the
    // background; it is asked again only when the codes differ from the last ones asked for, so
    // a settings change that keeps them bothers nobody.
    Ids registerHotkeys(int trayCode, int speakTimeCode);
    // Releases the X11 grabs; the portal's session stays for the next registration.
    void releaseHotkeys();

    HotkeyRoute route() const { return route_; }
    const HotkeyState& state() const { return state_; }

signals:
    void activated(int id);
    // state() changed.
    void stateChanged();
    // Some or all hotkeys turned out unavailable: said once per run.
    void unavailable(const QString& summary, const QString& message);

private:
    void setState(HotkeyState state);
    void tellOnce();

    HotkeyRoute route_;
    GlobalHotkeys* grabs_ = nullptr;
    ShortcutPortal* portal_ = nullptr;
    HotkeyState state_;
    int askedTray_ = -1; // the codes last asked of the portal
    int askedSpeakTime_ = -1;
    bool toldUnavailable_ = false;
};

} // namespace velmora
