// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Shortcut codes to X key combinations, and hotkeys where there is no X display.
#include "platform/Hotkeys.h"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace velmora {
namespace {

constexpr std::uint16_t Shift = XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t Ctrl = XCB_MOD_MASK_CONTROL;
constexpr std::uint16_t Alt = XCB_MOD_MASK_1;

struct Case {
    int code;
    std::uint32_t keysym;
    std::uint16_t modifiers;
};

TEST(DecodeShortcut, MapsKeysAndModifiers) {
    const Case cases[] = {
        // the defaults: Ctrl+F3 and Ctrl+F5
        {16498, 0xffc0, Ctrl},
        {16500, 0xffc2, Ctrl},
        // each modifier bit alone and all three
        {0x2000 | 0x72, 0xffc0, Shift},
        {0x8000 | 0x72, 0xffc0, Alt},
        {0xe000 | 0x72, 0xffc0, Shift | Ctrl | Alt},
        // no modifier at all is a hotkey too
        {0x72, 0xffc0, 0},
        // ends of the ranges: F1, F12, F24, letters (lower-case keysyms), digits, numeric pad
        {0x4070, 0xffbe, Ctrl},
        {0x407b, 0xffc9, Ctrl},
        {0x4087, 0xffd5, Ctrl},
        {0x4041, 'a', Ctrl},
        {0x405a, 'z', Ctrl},
        {0x4030, '0', Ctrl},
        {0x4039, '9', Ctrl},
        {0x4060, 0xffb0, Ctrl}, // KP_0
        {0x4069, 0xffb9, Ctrl}, // KP_9
        {0x406a, 0xffaa, Ctrl}, // KP_Multiply
        {0x406b, 0xffab, Ctrl}, // KP_Add
        {0x406d, 0xffad, Ctrl}, // KP_Subtract
        {0x406e, 0xffae, Ctrl}, // KP_Decimal
        {0x406f, 0xffaf, Ctrl}, // KP_Divide
        // navigation and editing keys
        {0x4025, 0xff51, Ctrl}, // Left
        {0x4026, 0xff52, Ctrl}, // Up
        {0x4027, 0xff53, Ctrl}, // Right
        {0x4028, 0xff54, Ctrl}, // Down
        {0x4024, 0xff50, Ctrl}, // Home
        {0x4023, 0xff57, Ctrl}, // End
        {0x4021, 0xff55, Ctrl}, // Page Up
        {0x4022, 0xff56, Ctrl}, // Page Down
        {0x402d, 0xff63, Ctrl}, // Insert
        {0x402e, 0xffff, Ctrl}, // Delete
        {0x4020, 0x0020, Ctrl}, // space
        {0x401b, 0xff1b, Ctrl}, // Escape
        {0x4009, 0xff09, Ctrl}, // Tab
        {0x400d, 0xff0d, Ctrl}, // Return
        {0x4008, 0xff08, Ctrl}, // BackSpace
        {0x4013, 0xff13, Ctrl}, // Pause
        {0x402c, 0xff61, Ctrl}, // Print Screen
        {0x40bd, '-', Ctrl},
        {0x40de, '\'', Ctrl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
        const std::optional<Shortcut> shortcut = decodeShortcut(c.code);
        ASSERT_TRUE(shortcut.has_value());
        EXPECT_EQ(shortcut->keysym, c.keysym);
        EXPECT_EQ(shortcut->modifiers, c.modifiers);
    }
}

TEST(DecodeShortcut, RefusesCodesWithoutAKey) {
    const int codes[] = {
        0,                // no hotkey set
        0x4000,           // Ctrl alone
        0xe000,           // all modifiers, no key
        0x4000 | 0x88,    // one past F24
        0x4000 | 0x10,    // Shift key itself as the key
        0x4000 | 0x5b,    // the Windows key
        0x4000 | 0xff,    // no such key
        0x1000 | 0x4072,  // a stray bit outside the modifiers makes another key
        0x10000 | 0x4072, // beyond 16 bits
        -16498,           // negative
    };
    for (int code : codes)
        EXPECT_FALSE(decodeShortcut(code).has_value()) << "code " << code;
}

// On a platform without X (offscreen, Wayland) a hotkey is simply not available.
TEST(GlobalHotkeys, OffscreenHasNoHotkeys) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    GlobalHotkeys hotkeys;
    EXPECT_FALSE(hotkeys.isAvailable());
    EXPECT_EQ(hotkeys.registerHotkey(16498), 0); // Ctrl+F3
    EXPECT_EQ(hotkeys.registerHotkey(16500), 0); // Ctrl+F5
    EXPECT_EQ(hotkeys.registerHotkey(0), 0);
    hotkeys.unregisterHotkey(0);
    hotkeys.unregisterHotkey(1);
    hotkeys.unregisterAll();
}

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
