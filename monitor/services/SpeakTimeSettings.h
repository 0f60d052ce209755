#pragma once

#include "core/IniFile.h"

#include <QString>

namespace velmora {

// The automatic announcement's settings, held in memory between start-up and each re-read.
struct SpeakTimeSettings {
    int way = 1;     // 1 tip window, 2 voice, 3 tip window then voice, 4 off
    int cycle = 1;   // 1 full hours, 2 full and half hours, 3 every uCycle minutes
    int uCycle = 15; // minutes, for cycle 3
    QString clock = QStringLiteral("111111111111111111111111"); // one flag per hour, hour 0 last

    static constexpr int WayOff = 4;

    static SpeakTimeSettings read(const IniFile& config) {
        const SpeakTimeSettings d;
        const QString section = QStringLiteral("SpeakTime");
        return {config.readInteger(section, QStringLiteral("Way"), d.way),
                config.readInteger(section, QStringLiteral("Cycle"), d.cycle),
                config.readInteger(section, QStringLiteral("UCycle"), d.uCycle),
                config.readString(section, QStringLiteral("Clock"), d.clock)};
    }
};

} // namespace velmora
