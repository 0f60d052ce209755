# SPDX-FileCopyrightText: 2026 Velmora maintainers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Where the install step puts the programs.
#
# By default, a ready program folder at the prefix (cmake --install build --prefix ~/Velmora):
# the programs side by side with their icons and desktop entries, a portable install whose
# user's files lie beside the programs.
#
# VELMORA_SYSTEM_INSTALL: the layout of a system-wide install, which the Debian package uses
# (scripts/package.sh): the programs in <prefix>/lib/velmora beside the mark `system-install`,
# the monitor and the manager on the PATH, desktop entries, icons in the hicolor theme, the
# AppStream metadata and the package's documents. Each user's files then lie in the user's own
# data folder, and updates come from the system's package manager.
option(VELMORA_SYSTEM_INSTALL "Install system-wide (the Debian package's layout)" OFF)
if(VELMORA_SYSTEM_INSTALL)
    set(VELMORA_PROGRAM_DESTINATION lib/velmora)
else()
    set(VELMORA_PROGRAM_DESTINATION .)
endif()
