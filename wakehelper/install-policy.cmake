# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs at install time: writes the polkit action of the wake alarm helper, naming the helper's
# installed path, into the folder where polkit reads actions.
#
# Only for a system-wide install (a prefix under /usr or /opt, whose files belong to root): a
# helper in a folder that a user may write, authorised to run as root without a password, would
# let that user run anything as root. A portable install therefore cannot wake the computer, and
# the monitor says so when it first tries.
cmake_path(SET helper NORMALIZE
           "${CMAKE_INSTALL_PREFIX}/${VELMORA_WAKEALARM_DESTINATION}/velmora-wakealarm")
if(NOT CMAKE_INSTALL_PREFIX MATCHES "^/(usr|opt)(/|$)")
    message(STATUS "Not installed: the polkit action for ${helper} (not a system-wide prefix)")
    return()
endif()
set(VELMORA_WAKEALARM_PATH "${helper}")
configure_file("${VELMORA_POLICY_TEMPLATE}" "${VELMORA_POLICY_BUILD}" @ONLY)
file(INSTALL DESTINATION "/usr/share/polkit-1/actions" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     FILES "${VELMORA_POLICY_BUILD}")
