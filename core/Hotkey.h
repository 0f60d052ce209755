// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Refusal.h"
#include "core/SettingKeys.h"

#include <QKeyCombination>
#include <QString>
#include <optional>

namespace velmora {

// The monitor's two global hotkeys as the settings store them: a shortcut code, the virtual-key
// code of the key with 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt (16498 = 0x4072 is
// Ctrl+F3). The keys a hotkey may use are the letters, the digits, F1 to F24, Space, the arrows
// (Left, Up, Right, Down), PgUp, PgDown, Home, End, Ins, Del and Pause. The settings dialog and
// the command line take and refuse hotkeys by these rules alone.

// A hotkey as the user types it: modifiers and a key joined by "+" in any order and case
// ("Ctrl+Alt+T", "ctrl+f3", "Shift + Ctrl + PgUp"; also "Control", "PageUp", "PageDown",
// "Insert", "Delete"), or a shortcut code in decimal or 0x hexadecimal ("16498", "0x4072").
// Nothing for text of neither form or a key that is not known; a combination without a modifier
// is read (checkHotkey() refuses it).
std::optional<int> parseHotkey(const QString& text);

// "Ctrl+Alt+Shift+F7", modifiers in that order; empty for a code that is no known key with
// modifiers.
QString hotkeyText(int code);

// The rule of one hotkey setting (Setting::TrayHotkey or Setting::SpeakTimeHotkey): a known key
// with at least one of Ctrl, Alt and Shift (a key alone would be taken away from typing), and,
// given the other hotkey's code, not the same combination. The refusal's input is the setting
// ("HotKey Tray").
std::optional<Refusal> checkHotkey(Setting which, int code,
                                   std::optional<int> otherHotkey = std::nullopt);

// The other of the two hotkey settings.
Setting otherHotkey(Setting which);

// Between Qt's key combinations and shortcut codes, for a dialog that takes the combination
// pressed. Nothing for a key that a hotkey may not use.
std::optional<int> shortcutCode(QKeyCombination combination);
std::optional<QKeyCombination> keyCombination(int code);

} // namespace velmora
