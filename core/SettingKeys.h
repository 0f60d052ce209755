// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Refusal.h"
#include "platform/MonitorBus.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace velmora {

class IniFile;

// The schema of Config.ini: every key the programs read, with its encoding, the default its
// readers take when the key is absent or does not read, and its range. It is the one place a
// default is written down: the monitor reads through the typed readers below, the manager's
// command line and settings dialog through readSetting() and writeSetting().
// A hotkey is stored as an integer, its shortcut code (core/Hotkey.h).
enum class SettingType { Boolean, Integer, Date, Text, Hotkey };

// Every key of the schema, as the code names it.
enum class Setting {
    Volume,
    DouDong,
    CloseForm,
    ShowTray,
    MissWork,
    CheckDate,
    AutoUpDate,
    SpeakTimeWay,
    SpeakTimeCycle,
    SpeakTimeUCycle,
    SpeakTimeClock,
    TrayHotkey,
    SpeakTimeHotkey,
    TableClockOpen,
    TableClockAllTop,
    TableClockFixed,
    TableClockLeft,
    TableClockTop,
    TableCountDownOpen,
    CountDownAllTop,
    CountDownFixed,
    CountDownLeft,
    CountDownTop,
    CountDownAlphaBlend,
    NumClockOpen,
    NumClockAllTop,
    NumClockFixed,
    NumClockLeft,
    NumClockTop,
    NumClockHourStyle,
    NumClockAlphaBlend,
    WakeComputer, // new alarms, countdowns and birthdays wake the computer from sleep
    RingUnmute,   // a ringing alarm unmutes and raises its output, and puts it back after
    FadeIn,       // the seconds a new alarm's ring rises over (0 not)
    // The tray's "退出" asks first, since no alarm rings afterwards.
    AskBeforeQuit,
    Count // not a key: the number of keys
};

struct SettingKey {
    Setting id = Setting::Count;
    QString section;
    QString key;
    SettingType type = SettingType::Integer;
    // As `get` shows it; empty when it depends on the screen (a position at the screen's right)
    // or when there is none (a date never written).
    QString defaultValue;
    int minimum = 0; // integers: the range a value must lie in
    int maximum = 0;
    // A left edge whose default is the screen width minus this; 0 for every other key.
    int defaultFromScreenRight = 0;
    // What the running monitor is told when the key changes: the general settings or the
    // desktop widgets.
    MonitorChange notification = MonitorChange::Settings;
};

const std::vector<SettingKey>& settingKeys();

// The key of that section and name, compared without regard to case as the file does.
const SettingKey* findSettingKey(const QString& section, const QString& key);

// The schema's entry of a key.
const SettingKey& settingKey(Setting setting);

// Reading one key as the monitor does, with the schema's default. An integer position whose
// default lies at the screen's right needs the screen's width.
bool readBoolSetting(const IniFile& ini, Setting setting);
int readIntegerSetting(const IniFile& ini, Setting setting, int screenWidth = 0);
QString readTextSetting(const IniFile& ini, Setting setting);
// An invalid date when the key is absent or does not read.
QDate readDateSetting(const IniFile& ini, Setting setting);
// The schema's default of a key.
bool defaultBoolSetting(Setting setting);
int defaultIntegerSetting(Setting setting, int screenWidth = 0);
QString defaultTextSetting(Setting setting);
// An integer brought into the key's range.
int clampToSetting(Setting setting, int value);

// Writing one key, in the file's encoding.
void writeBoolSetting(IniFile& ini, Setting setting, bool value);
void writeIntegerSetting(IniFile& ini, Setting setting, int value);

// The key's value as the monitor reads it: "1"/"0" for a boolean, decimal for an integer,
// "YYYY-MM-DD" for a date, the text itself; the default when the key is absent or does not read.
QString readSetting(const IniFile& ini, const SettingKey& key);

// Checks and encodes a value the user typed: booleans 1/0/true/false/on/off/yes/no, integers in
// decimal (or 0x hexadecimal) within the key's range, dates as YYYY-MM-DD, the 24 hour flags of
// SpeakTime/Clock as 24 characters 0 or 1, a hotkey by parseHotkey() and the rule of one hotkey
// (checkHotkey(); whether it differs from the other is the caller's to check). On success writes
// the key and returns nothing; else returns the refusal (its input "SECTION KEY") and writes
// nothing.
std::optional<Refusal> writeSetting(IniFile& ini, const SettingKey& key, const QString& value);

} // namespace velmora
