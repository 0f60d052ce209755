// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/ShortcutPortal.h"

#include <QList>
#include <QString>

namespace velmora {

// Where the monitor's two global hotkeys come from. In an X11 session the monitor grabs the keys
// on the X display itself. A Wayland compositor gives key presses only to the window that has
// the focus (XWayland's root window included), so there the desktop's shortcut service (the
// GlobalShortcuts portal) is asked for them. Where neither can be had, there are none.
enum class HotkeyRoute { X11Grabs, Portal, None };

HotkeyRoute chooseHotkeyRoute(bool waylandSession, bool x11GrabsPossible);

// The ids under which the portal knows the two hotkeys.
inline constexpr char TrayShortcutId[] = "tray-icon";
inline constexpr char SpeakTimeShortcutId[] = "speak-time";

// The two shortcuts as the portal is asked for them: Chinese descriptions, and the configured
// combinations as preferred triggers (none for a code that is no key).
QList<PortalShortcut> portalShortcuts(int trayCode, int speakTimeCode);

// What became of the hotkeys, for the user and the manager's settings dialog.
struct HotkeyState {
    enum class Kind {
        X11Grabs,    // the monitor's own grabs, as configured
        Asking,      // the desktop has been asked and has not answered yet
        Bound,       // the desktop holds them; the triggers are its own words
        Unavailable, // neither route works
    };
    enum class Reason { None, NoPortal, Refused, NoneListed };

    Kind kind = Kind::X11Grabs;
    Reason reason = Reason::None;
    QString trayTrigger;      // the desktop's description of the tray hotkey's trigger
    QString speakTimeTrigger; // the same for the speak-time hotkey
    // Bound: a hotkey the desktop's answer did not list is not held, whatever was asked.
    bool trayMissing = false;
    bool speakTimeMissing = false;
};

// The state after the desktop answered with these shortcuts: only the listed ones are bound;
// none listed makes the hotkeys unavailable.
HotkeyState hotkeyStateFromAnswer(const PortalTriggers& listed);

// The line the settings dialog shows beside the hotkeys; empty where there is nothing to add to
// the configured combinations (X11).
QString hotkeyNote(const HotkeyState& state);

// What the user is told once when the hotkeys are unavailable; empty otherwise.
QString hotkeyUnavailableMessage(const HotkeyState& state);

// What the user is told once by a notification when some or all hotkeys are not to be had
// (summary and body); empty where there is nothing to tell.
struct HotkeyNotice {
    QString summary;
    QString body;
};
HotkeyNotice hotkeyNotice(const HotkeyState& state);

// The hotkeys that work in this session, as the user presses them: the configured
// combinations whose grabs were made (ids not 0) under X11, the desktop's triggers of the bound
// ones through the portal; empty for one that does not work (or while the desktop has not
// answered).
struct WorkingHotkeys {
    QString tray;
    QString speakTime;
};
WorkingHotkeys workingHotkeys(const HotkeyState& state, int trayId, int speakTimeId, int trayCode,
                              int speakTimeCode);

// The sentence that names the hotkeys working in this session, for a user without a tray: the
// configured combinations whose grabs were made (ids not 0) under X11, the desktop's triggers of
// the bound ones through the portal; empty when none works (or the desktop has not answered yet).
QString workingHotkeysSentence(const HotkeyState& state, int trayId, int speakTimeId, int trayCode,
                               int speakTimeCode);

} // namespace velmora
