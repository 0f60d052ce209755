// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <optional>

namespace velmora {

// What the process environment says about the desktop session, as main() reads it.
struct SessionEnvironment {
    std::optional<QString> qtPlatform;     // QT_QPA_PLATFORM: the user's own choice
    std::optional<QString> waylandDisplay; // WAYLAND_DISPLAY: a Wayland session
    std::optional<QString> x11Display;     // DISPLAY: X11, or XWayland in a Wayland session

    // The variables of this process (an empty value counts as unset).
    static SessionEnvironment current();
};

// How the monitor's windows reach the screen.
struct PlatformChoice {
    // The Qt platform to ask for (QT_QPA_PLATFORM); empty leaves Qt's own choice alone.
    QString platform;
    // True when the windows run on the Wayland compositor itself, where a program may neither
    // place its windows nor move them (the desktop widgets do not keep their places, alarm
    // windows do not shake).
    bool nativeWayland = false;
    // What the user is told once in such a session; empty otherwise.
    QString note;
};

// X11 (also XWayland) keeps the desktop widgets where they were saved and lets windows shake:
// it is taken whenever there is an X display. Without one a Wayland session runs natively, and
// the note says what the session does not allow. QT_QPA_PLATFORM set by the user always wins.
PlatformChoice choosePlatform(const SessionEnvironment& session);

// True when the desktop session is a Wayland session (WAYLAND_DISPLAY set), whichever platform
// the windows use: global hotkeys then go through the desktop's shortcut service.
bool isWaylandSession(const SessionEnvironment& session);

} // namespace velmora
