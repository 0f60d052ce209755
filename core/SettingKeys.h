#pragma once

#include "core/Refusal.h"
#include "platform/MonitorBus.h"

#include <QString>
#include <optional>
#include <vector>

namespace velmora {

class IniFile;

// The keys of Config.ini that the manager edits, with their encodings and the defaults their
// readers pass.
enum class SettingType { Boolean, Integer, Date, Text };

struct SettingKey {
    QString section;
    QString key;
    SettingType type;
    QString defaultValue; // as `get` shows it; empty when it depends on the screen
    int minimum = 0;      // integers: the range a value must lie in
    int maximum = 0;
    // What the running monitor is told when the key changes: the general settings or the
    // desktop widgets.
    MonitorChange notification = MonitorChange::Settings;
};

const std::vector<SettingKey>& settingKeys();

// The key of that section and name, compared without regard to case as the file does.
const SettingKey* findSettingKey(const QString& section, const QString& key);

// The key's value as the monitor reads it: "1"/"0" for a boolean, decimal for an integer,
// "YYYY-MM-DD" for a date, the text itself; the default when the key is absent or does not read.
QString readSetting(const IniFile& ini, const SettingKey& key);

// Checks and encodes a value the user typed: booleans 1/0/true/false/on/off/yes/no, integers in
// decimal (or 0x hexadecimal) within the key's range, dates as YYYY-MM-DD, the 24 hour flags of
// SpeakTime/Clock as 24 characters 0 or 1. On success writes the key and returns nothing; else
// returns the refusal (its input "SECTION KEY") and writes nothing.
std::optional<Refusal> writeSetting(IniFile& ini, const SettingKey& key, const QString& value);

} // namespace velmora
