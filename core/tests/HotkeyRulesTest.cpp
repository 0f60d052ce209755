// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The hotkey rules that the settings dialog and the command line share: reading what the user
// types, and which hotkeys are refused.

#include "core/Hotkey.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(HotkeyRulesTest, ReadsNamesAndCodes) {
    // A code holds the key in its low byte and the modifiers above it: 0x2000 Shift, 0x4000 Ctrl,
    // 0x8000 Alt. Ctrl+F3 is 0x4000 + 0x72 = 0x4072 = 16498. Any other bit above the low byte
    // makes the code unreadable, as does a modifier without a key. Names ignore case, blanks and
    // the order of modifiers.
    const struct {
        const char* text;
        std::optional<int> code;
    } cases[] = {
        {"Ctrl+F3", 16498},
        {"ctrl+f3", 16498},
        {"16498", 16498},
        {"0x4072", 16498},
        {"Ctrl+Alt+T", 0xC054},
        {"Alt+Ctrl+t", 0xC054},
        {" Shift + Ctrl + PgUp ", 0x6021},
        {"Control+PageDown", 0x4022},
        {"Ctrl+Alt+Shift+9", 0xE039},
        {"Ctrl+F24", 0x4087},
        {"Alt+Space", 0x8020},
        {"Ctrl+Del", 0x402E},
        {"Ctrl+Pause", 0x4013},
        {"F3", 0x72}, // read; the rule refuses it
        {"5", 0x35},  // a digit is a key, not the code 5
        {"Ctrl+F25", std::nullopt},
        {"Ctrl+F0", std::nullopt},
        {"Ctrl+Ctrl+A", std::nullopt},
        {"Meta+A", std::nullopt},
        {"Ctrl+", std::nullopt},
        {"Ctrl", std::nullopt},
        {"", std::nullopt},
        {"Ctrl+Escape", std::nullopt},
        {"Ctrl+AB", std::nullopt},
        {"0x4000", std::nullopt}, // Ctrl alone
        {"0x5072", std::nullopt}, // a stray bit beside the modifiers
        {"0x14072", std::nullopt},
        {"-16498", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseHotkey(QString::fromUtf8(c.text)), c.code);
        // What is read is written back as the same combination.
        if (c.code) {
            // Codes are compared, not texts, because several spellings lead to one code.
            // "Alt+Ctrl+t" and "Ctrl+Alt+T" both read as 0xC054.
            EXPECT_EQ(parseHotkey(hotkeyText(*c.code)), c.code)
                << hotkeyText(*c.code).toStdString();
        }
    }
    EXPECT_EQ(hotkeyText(16498), QStringLiteral("Ctrl+F3"));
    // Modifiers are written in a fixed order, Ctrl, Alt, Shift, and the key by its short name.
    EXPECT_EQ(hotkeyText(0xE000 | 0x21), QStringLiteral("Ctrl+Alt+Shift+PgUp"));
    EXPECT_TRUE(hotkeyText(0).isEmpty());
    EXPECT_TRUE(hotkeyText(0x40BD).isEmpty()) << "a key the hotkeys do not use";
}

TEST(HotkeyRulesTest, RefusesWhatTheMonitorCannotUseOrWouldHaveTwice) {
    using C = RefusalCode;
    // Each row gives the setting to change, the wanted code and the code the other hotkey has now.
    // An empty other means there is nothing to collide with, so only the code itself is judged.
    const struct {
        const char* name;
        Setting which;
        int code;
        std::optional<int> other;
        std::optional<RefusalCode> refused;
    } cases[] = {
        {"the default", Setting::TrayHotkey, 16498, 16500, std::nullopt},
        {"without the other", Setting::SpeakTimeHotkey, 0xC054, std::nullopt, std::nullopt},
        {"Shift alone is a modifier", Setting::TrayHotkey, 0x2041, 16500, std::nullopt},
        {"no modifier", Setting::TrayHotkey, 0x72, 16500, C::HotkeyNeedsModifier},
        {"no key", Setting::TrayHotkey, 0x4000, 16500, C::NoHotkey},
        {"no hotkey at all", Setting::SpeakTimeHotkey, 0, 16498, C::NoHotkey},
        {"an unknown key", Setting::TrayHotkey, 0x40FF, 16500, C::NoHotkey},
        {"beyond 16 bits", Setting::TrayHotkey, 0x14072, 16500, C::NoHotkey},
        {"the other's combination", Setting::SpeakTimeHotkey, 16498, 16498, C::HotkeysEqual},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Refusal> refusal = checkHotkey(c.which, c.code, c.other);
        ASSERT_EQ(refusal.has_value(), c.refused.has_value());
        // An accepted row has no refusal to look into. The ASSERT before it ensures that both
        // optionals are filled from here on.
        if (!refusal)
            continue;
        EXPECT_EQ(int(refusal->code), int(*c.refused));
        // The refusal names the setting it concerns, so the caller can tell which input to point
        // at.
        EXPECT_EQ(refusal->input, c.which == Setting::TrayHotkey
                                      ? QStringLiteral("HotKey Tray")
                                      : QStringLiteral("HotKey SpeakTime"));
    }
    // Repeats the table's last row. Had that row returned no refusal, the ASSERT in the loop would
    // have ended the test before this dereference.
    EXPECT_EQ(refusalText(*checkHotkey(Setting::SpeakTimeHotkey, 16498, 16498)),
              QStringLiteral("这个组合键（Ctrl+F3）已被另一个热键使用"));
    EXPECT_EQ(otherHotkey(Setting::TrayHotkey), Setting::SpeakTimeHotkey);
    EXPECT_EQ(otherHotkey(Setting::SpeakTimeHotkey), Setting::TrayHotkey);
}

TEST(HotkeyRulesTest, KeyCombinationsOfTheDialogAreTheRulesKeys) {
    // The codes mix function keys, letters, digits and named keys with different modifiers. A key
    // missing from either direction of the conversion breaks its round trip.
    for (int code : {16498, 0xC054, 0x6021, 0xE039, 0x4087, 0x8020, 0x402E, 0x4013, 0x2041})
        EXPECT_EQ(shortcutCode(*keyCombination(code)), code) << code;
    // Escape is a valid Qt key but not a hotkey key, so there is no code for it, just as
    // parseHotkey refuses "Ctrl+Escape".
    EXPECT_EQ(shortcutCode(QKeyCombination(Qt::ControlModifier, Qt::Key_Escape)), std::nullopt);
    EXPECT_EQ(keyCombination(0x40BD), std::nullopt);
}

} // namespace
