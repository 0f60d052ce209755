# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# The "autostart" component: the monitor starts at login. Only on request
# (cmake --install build --prefix FOLDER --component autostart).
if(DEFINED ENV{XDG_CONFIG_HOME} AND NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
    set(config_home "$ENV{XDG_CONFIG_HOME}")
else()
    set(config_home "$ENV{HOME}/.config")
endif()
set(VELMORA_FOLDER "${CMAKE_INSTALL_PREFIX}")
set(VELMORA_ICON "${CMAKE_INSTALL_PREFIX}/TikoraJk.png")
set(VELMORA_PROGRAM "${CMAKE_INSTALL_PREFIX}/TikoraJk")
configure_file("${VELMORA_DESKTOP_TEMPLATE}" "${config_home}/autostart/velmora-tikorajk.desktop" @ONLY)
message(STATUS "Installed: ${config_home}/autostart/velmora-tikorajk.desktop")
