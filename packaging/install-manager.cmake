# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs at install time: writes the manager's desktop entry for the installed program folder,
# beside the monitor's.
set(VELMORA_FOLDER "${CMAKE_INSTALL_PREFIX}")
set(VELMORA_ICON "${CMAKE_INSTALL_PREFIX}/Tikora.png")
set(VELMORA_PROGRAM "${CMAKE_INSTALL_PREFIX}/Tikora")
configure_file("${VELMORA_MANAGER_DESKTOP_TEMPLATE}" "${CMAKE_INSTALL_PREFIX}/Tikora.desktop" @ONLY)
message(STATUS "Installed: ${CMAKE_INSTALL_PREFIX}/Tikora.desktop")
