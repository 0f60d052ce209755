// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/IniFile.h"
#include "core/SettingKeys.h"

#include <QString>

namespace velmora {

// The automatic announcement's settings, held in memory between start-up and each re-read;
// unread, they hold the settings' defaults.
struct SpeakTimeSettings {
    int way = defaultIntegerSetting(Setting::SpeakTimeWay); // 1 tip window, 2 voice, 3 both, 4 off
    // 1 full hours, 2 full and half hours, 3 every uCycle minutes
    int cycle = defaultIntegerSetting(Setting::SpeakTimeCycle);
    int uCycle = defaultIntegerSetting(Setting::SpeakTimeUCycle); // minutes, for cycle 3
    QString clock = defaultTextSetting(Setting::SpeakTimeClock);  // a flag per hour, hour 0 last

    static constexpr int WayOff = 4;

    static SpeakTimeSettings read(const IniFile& config) {
        return {readIntegerSetting(config, Setting::SpeakTimeWay),
                readIntegerSetting(config, Setting::SpeakTimeCycle),
                readIntegerSetting(config, Setting::SpeakTimeUCycle),
                readTextSetting(config, Setting::SpeakTimeClock)};
    }
};

} // namespace velmora
