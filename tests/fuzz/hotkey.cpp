// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Hotkeys as the user types them or the settings store them: whatever the text, a code that
// reads has a name that reads back as the same code, and Qt's key combination of it converts
// back too.

#include "core/Hotkey.h"

#include "FuzzSupport.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const std::optional<int> code = parseHotkey(text);
    if (!code)
        return 0;
    checkHotkey(Setting::TrayHotkey, *code, 16498);
    const QString name = hotkeyText(*code);
    if (!name.isEmpty())
        FUZZ_CHECK(parseHotkey(name) == code, name);
    if (const std::optional<QKeyCombination> combination = keyCombination(*code))
        FUZZ_CHECK(shortcutCode(*combination) == code, name);
    return 0;
}
