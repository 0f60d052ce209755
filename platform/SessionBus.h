// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace velmora {

// Keeps libdbus from starting a session bus of the process's own. Without
// DBUS_SESSION_BUS_ADDRESS libdbus would autolaunch a private bus through X11 (where dbus-x11 is
// installed), which no other program of ours could ever reach. The bus of the user's runtime
// folder ($XDG_RUNTIME_DIR/bus), which libdbus would find by itself, is still taken; otherwise
// the address is set to one that never connects, and the process runs without a session bus as
// it does where autolaunch is absent. Call it first in main(), before any Qt object exists.
// True when there is a session bus address to try.
bool preventSessionBusAutolaunch();

// True when the address of this process is the one that never connects (set above).
bool sessionBusDisabled();

} // namespace velmora
