// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace velmora {

// A key combination as the X server sees it: a keysym and the core modifier mask
// (XCB_MOD_MASK_SHIFT, XCB_MOD_MASK_CONTROL, XCB_MOD_MASK_1 for Alt).
struct Shortcut {
    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;

    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// Shortcut-code bits as the settings store them; the rest of the code is a virtual-key code.
inline constexpr int ShortcutShift = 0x2000;
inline constexpr int ShortcutCtrl = 0x4000;
inline constexpr int ShortcutAlt = 0x8000;

// Turns a shortcut code (virtual-key code plus the Shift/Ctrl/Alt bits) into the keysym and
// modifiers to grab. Empty for a key that has no keysym here (0, an unknown virtual-key code, a
// code outside 16 bits).
std::optional<Shortcut> decodeShortcut(int code);

// The shortcut code as a trigger of the desktop's shortcut service (the GlobalShortcuts portal):
// the modifiers CTRL, ALT and SHIFT and the key's keysym name joined by "+" ("CTRL+F3",
// "CTRL+ALT+t", "SHIFT+Page_Up"). Empty for a code that decodeShortcut() does not know.
QString portalTrigger(int code);

// System-wide hotkeys: passive key grabs on the X root window, made on the application's own
// xcb connection so that the key presses arrive through Qt's event loop. Each grab is made with
// and without NumLock and CapsLock, so the hotkey works whatever their state. A hotkey that
// cannot be had (unknown key, a key the keyboard lacks, taken by another program, no X display)
// is simply not available: registerHotkey returns 0.
//
// Needs a QGuiApplication on the xcb platform; on any other platform (offscreen, Wayland) or
// without an application object every registration returns 0. Used on the GUI thread only.
class GlobalHotkeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit GlobalHotkeys(QObject* parent = nullptr);
    ~GlobalHotkeys() override;
    GlobalHotkeys(const GlobalHotkeys&) = delete;
    GlobalHotkeys& operator=(const GlobalHotkeys&) = delete;

    // True when running on X with a connection, so that registrations can be tried at all.
    bool isAvailable() const { return connection_ != nullptr; }

    // Grabs the combination of a shortcut code. Returns the hotkey's id (> 0), or 0 when it is
    // not available. A combination that this process already holds (through any GlobalHotkeys)
    // is refused like one taken by another program: the second registration returns 0.
    int registerHotkey(int shortcutCode);
    // Releases every grab of the hotkey; an unknown or zero id is ignored.
    void unregisterHotkey(int id);
    void unregisterAll();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // The hotkey's combination was pressed (NumLock and CapsLock do not matter).
    void activated(int id);

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };
    struct Registration {
        int id;
        std::vector<Grab> grabs; // one per keycode of the keysym, without the lock bits
    };

    std::vector<std::uint16_t> lockVariants() const;
    void ungrab(const std::vector<Grab>& grabs);
    std::uint16_t findNumLockMask();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint16_t numLockMask_ = 0;
    int nextId_ = 1;
    std::vector<Registration> registrations_;
};

} // namespace velmora
