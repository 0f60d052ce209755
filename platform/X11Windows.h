// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace velmora::x11 {

// Qt's own X connection and the root window of the screen it opened (the display's default
// screen); nothing when the program does not run on xcb or its connection failed.
struct QtScreen {
    xcb_connection_t* connection = nullptr;
    std::uint32_t root = 0;
    int number = 0;
};
std::optional<QtScreen> qtScreen();

// The top-level windows of the X display whose title (_NET_WM_NAME, else WM_NAME) is exactly
// `title`. Empty when there is no X display.
std::vector<std::uint32_t> findTopLevelWindows(const QString& title);

// Asks a window to close the way a window manager's close box does (WM_DELETE_WINDOW).
bool closeWindow(std::uint32_t window);

// Asks every top-level window with exactly this title to close; returns how many were asked.
int closeWindowsTitled(const QString& title);

// Asks the window manager to bring every top-level window with exactly this title to the front
// with the focus, as a taskbar does for the user. Returns how many there were.
int activateWindowsTitled(const QString& title);

} // namespace velmora::x11
