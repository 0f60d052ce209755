// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings schema: every key once, and the defaults the programs read from an empty
// Config.ini.

#include "core/SettingKeys.h"

#include "core/IniFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(SettingKeysTest, EveryKeyHasOneEntryFoundByIdAndByName) {
    ASSERT_EQ(settingKeys().size(), std::size_t(Setting::Count));
    for (int i = 0; i < int(Setting::Count); ++i) {
        const SettingKey& key = settingKey(Setting(i));
        EXPECT_EQ(int(key.id), i) << key.section.toStdString() << ' ' << key.key.toStdString();
        EXPECT_EQ(findSettingKey(key.section.toLower(), key.key.toUpper()), &key);
    }
}

TEST(SettingKeysTest, AnEmptyFileReadsAsTheDefaults) {
    QTemporaryDir dir;
    const IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
    const int width = 1920;
    using S = Setting;
    const std::pair<Setting, int> integers[] = {
        {S::Volume, 50},
        {S::CloseForm, -1},
        {S::SpeakTimeWay, 1},
        {S::SpeakTimeCycle, 1},
        {S::SpeakTimeUCycle, 15},
        {S::TrayHotkey, 16498},      // Ctrl+F3
        {S::SpeakTimeHotkey, 16500}, // Ctrl+F5
        {S::TableClockLeft, width - 225},
        {S::TableClockTop, 50},
        {S::CountDownLeft, width - 280},
        {S::CountDownTop, 230},
        {S::CountDownAlphaBlend, 210},
        {S::NumClockLeft, width - 260},
        {S::NumClockTop, 330},
        {S::NumClockHourStyle, 12},
        {S::NumClockAlphaBlend, 235},
        {S::FadeIn, 0},
    };
    for (const auto& [setting, value] : integers)
        EXPECT_EQ(readIntegerSetting(ini, setting, width), value)
            << settingKey(setting).section.toStdString() << ' '
            << settingKey(setting).key.toStdString();
    const std::pair<Setting, bool> flags[] = {
        {S::DouDong, true},          {S::ShowTray, false},          {S::MissWork, true},
        {S::AutoUpDate, true},       {S::TableClockOpen, true},     {S::TableClockAllTop, false},
        {S::TableClockFixed, false}, {S::TableCountDownOpen, true}, {S::CountDownAllTop, false},
        {S::CountDownFixed, false},  {S::NumClockOpen, true},       {S::NumClockAllTop, false},
        {S::NumClockFixed, false},   {S::WakeComputer, false},      {S::RingUnmute, false},
        {S::AskBeforeQuit, true},
    };
    for (const auto& [setting, value] : flags)
        EXPECT_EQ(readBoolSetting(ini, setting), value)
            << settingKey(setting).section.toStdString() << ' '
            << settingKey(setting).key.toStdString();
    EXPECT_EQ(readTextSetting(ini, S::SpeakTimeClock), QString(24, u'1'));
    EXPECT_FALSE(readDateSetting(ini, S::CheckDate).isValid());
}

TEST(SettingKeysTest, TypedAccessWritesAndReadsTheKeyOfTheFile) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
    writeIntegerSetting(ini, Setting::NumClockHourStyle, 24);
    writeBoolSetting(ini, Setting::CountDownFixed, true);
    EXPECT_EQ(ini.readInteger(QStringLiteral("NumClock"), QStringLiteral("HourStyle"), 0), 24);
    EXPECT_TRUE(ini.readBool(QStringLiteral("CountDown"), QStringLiteral("Fixed"), false));
    EXPECT_FALSE(readBoolSetting(ini, Setting::NumClockFixed)) << "another section's key";
    EXPECT_EQ(clampToSetting(Setting::Volume, 150), 100);
    EXPECT_EQ(clampToSetting(Setting::Volume, -5), 0);
    EXPECT_EQ(clampToSetting(Setting::Volume, 80), 80);
}

} // namespace
