// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace velmora {

// The monitor's entry in the user's XDG autostart folder
// ($XDG_CONFIG_HOME/autostart/velmora-tikorajk.desktop, ~/.config when that is unset), the same
// entry as the install step's "autostart" component writes.
QString autostartEntryPath();
bool autostartEnabled();
// The entry's text for the monitor in `folder` (without a trailing "/").
QString autostartEntryText(const QString& folder);
// Writes (atomically) or removes the entry; false with the reason in `why` on failure.
bool setAutostart(bool enabled, const QString& folder, QString* why);

} // namespace velmora
