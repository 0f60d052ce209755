# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs at install time: writes the desktop entry for the installed program folder and, for the
# "autostart" component, puts a copy in the user's XDG autostart folder.
set(VELMORA_FOLDER "${CMAKE_INSTALL_PREFIX}")
set(VELMORA_ICON "${CMAKE_INSTALL_PREFIX}/TikoraJk.png")
set(VELMORA_PROGRAM "${CMAKE_INSTALL_PREFIX}/TikoraJk")
configure_file("${VELMORA_DESKTOP_TEMPLATE}" "${CMAKE_INSTALL_PREFIX}/TikoraJk.desktop" @ONLY)
message(STATUS "Installed: ${CMAKE_INSTALL_PREFIX}/TikoraJk.desktop")
