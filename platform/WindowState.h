// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QWindow;

namespace velmora {

// Keeps a window off the taskbar and the pager (_NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER). Call it while the native window exists and is not yet mapped (from
// showEvent): a window manager reads the state as the window is mapped and drops it when the
// window is withdrawn. Qt keeps these states when it sets its own on the same window. False
// where the window has no X11 window (another platform, or none made yet).
bool keepOffTaskbar(QWindow* window);

} // namespace velmora
