// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/services/HotkeyRoute.h"

#include <QString>

namespace velmora {

class IniFile;

// What the monitor tells a new user, who otherwise sees only a tray icon and the desktop widgets
// appear: where it runs, how the first alarm is added, and which hotkeys it took (only those
// that work in this session) and where they are changed. And, once, how a tray icon hidden by
// its hotkey comes back.

struct StartNotice {
    QString summary;
    QString body;
};

// Whether this is the first start in this data folder: Log.ini holds no moment of an earlier
// run (read before this start records its own).
bool isFirstStart(const IniFile& log);

// `trayShown`: the icon is in a tray the desktop shows.
StartNotice firstStartNotice(bool trayShown, const WorkingHotkeys& hotkeys);
// The choice on the first start's notice that opens the manager.
inline const QString OpenManagerActionText = QStringLiteral("打开任务管理");

// The tray icon was hidden by its hotkey `trayHotkey`.
StartNotice trayHiddenNotice(const QString& trayHotkey);
// Whether that was said already in this data folder, and recording that it was (in Log.ini, with
// the record of the runs; a record that cannot be written only means it is said again).
bool trayHiddenTold(const IniFile& log);
void recordTrayHiddenTold(IniFile& log);

} // namespace velmora
