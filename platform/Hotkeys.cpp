// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Hotkeys.h"

#include "platform/X11Windows.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace velmora {
namespace {

// Keysyms of the keys that have no printable character (X11 keysymdef.h).
constexpr std::uint32_t XK_BackSpace = 0xff08;
constexpr std::uint32_t XK_Tab = 0xff09;
constexpr std::uint32_t XK_Clear = 0xff0b;
constexpr std::uint32_t XK_Return = 0xff0d;
constexpr std::uint32_t XK_Pause = 0xff13;
constexpr std::uint32_t XK_Scroll_Lock = 0xff14;
constexpr std::uint32_t XK_Escape = 0xff1b;
constexpr std::uint32_t XK_Home = 0xff50;
constexpr std::uint32_t XK_Left = 0xff51;
constexpr std::uint32_t XK_Up = 0xff52;
constexpr std::uint32_t XK_Right = 0xff53;
constexpr std::uint32_t XK_Down = 0xff54;
constexpr std::uint32_t XK_Prior = 0xff55;
constexpr std::uint32_t XK_Next = 0xff56;
constexpr std::uint32_t XK_End = 0xff57;
constexpr std::uint32_t XK_Select = 0xff60;
constexpr std::uint32_t XK_Print = 0xff61;
constexpr std::uint32_t XK_Execute = 0xff62;
constexpr std::uint32_t XK_Insert = 0xff63;
constexpr std::uint32_t XK_Menu = 0xff67;
constexpr std::uint32_t XK_Help = 0xff6a;
constexpr std::uint32_t XK_Num_Lock = 0xff7f;
constexpr std::uint32_t XK_KP_Multiply = 0xffaa; // then Add, Separator, Subtract, Decimal, Divide
constexpr std::uint32_t XK_KP_0 = 0xffb0;
constexpr std::uint32_t XK_F1 = 0xffbe;
constexpr std::uint32_t XK_Delete = 0xffff;

// Virtual-key codes of the keyboard (Windows numbering, as the settings store them).
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6a;
constexpr int VK_DIVIDE = 0x6f;
constexpr int VK_F1 = 0x70;
constexpr int VK_F24 = 0x87;

// One row of the lookup table below. A key added there also needs a row in KeysymNames, or
// portalTrigger() has no name for it.
struct KeyName {
    int vk;
    std::uint32_t keysym;
};

// The single keys; letters, digits, the numeric pad and F1-F24 are ranges (below).
constexpr KeyName SingleKeys[] = {
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x0c, XK_Clear},
    {0x0d, XK_Return},
    {0x13, XK_Pause},
    {0x1b, XK_Escape},
    {0x20, 0x0020},
    {0x21, XK_Prior},
    {0x22, XK_Next},
    {0x23, XK_End},
    {0x24, XK_Home},
    {0x25, XK_Left},
    {0x26, XK_Up},
    {0x27, XK_Right},
    {0x28, XK_Down},
    {0x29, XK_Select},
    {0x2b, XK_Execute},
    {0x2c, XK_Print},
    {0x2d, XK_Insert},
    {0x2e, XK_Delete},
    {0x2f, XK_Help},
    {0x5d, XK_Menu},
    {0x91, XK_Scroll_Lock},
    // Punctuation keys, named by what they carry on a US keyboard.
    {0xba, 0x003b /* semicolon */},
    {0xbb, 0x003d /* equal */},
    {0xbc, 0x002c /* comma */},
    {0xbd, 0x002d /* minus */},
    {0xbe, 0x002e /* period */},
    {0xbf, 0x002f /* slash */},
    {0xc0, 0x0060 /* grave */},
    {0xdb, 0x005b /* bracketleft */},
    {0xdc, 0x005c /* backslash */},
    {0xdd, 0x005d /* bracketright */},
    {0xde, 0x0027 /* apostrophe */},
};

// Tries the ranges first, then searches the table. The ranges and the table rows do not overlap,
// so the order of the tests does not change the result. A code found in neither gives nothing, and
// decodeShortcut() then refuses the whole shortcut.
std::optional<std::uint32_t> keysymOf(int vk) {
    if (vk >= '0' && vk <= '9')
        return static_cast<std::uint32_t>(vk); // XK_0 .. XK_9
    // Letters become the lower-case keysym: 0x41 gives 0x61. Shift is carried only in the
    // modifiers, and keysymName() knows letters only in this form.
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<std::uint32_t>(vk - 'A' + 'a'); // XK_a .. XK_z
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return XK_KP_0 + static_cast<std::uint32_t>(vk - VK_NUMPAD0);
    // Both runs hold six keys in the same order, so the offset carries over: 0x6d is offset 3 and
    // gives 0xffad, the subtract key.
    if (vk >= VK_MULTIPLY && vk <= VK_DIVIDE)
        return XK_KP_Multiply + static_cast<std::uint32_t>(vk - VK_MULTIPLY);
    // F1 to F24 are consecutive in both numberings: 0x7b is offset 11 and gives 0xffc9, which is
    // F12.
    if (vk >= VK_F1 && vk <= VK_F24)
        return XK_F1 + static_cast<std::uint32_t>(vk - VK_F1);
    for (const KeyName& key : SingleKeys)
        if (key.vk == vk)
            return key.keysym;
    return std::nullopt;
}

// The modifiers that decide a hotkey; lock bits, mouse buttons and keyboard group bits do not.
constexpr std::uint16_t ModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                       XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 |
                                       XCB_MOD_MASK_5;

// Combinations held by this process, whichever GlobalHotkeys holds them. The X server lets one
// client grab a combination twice (the second grab replaces the first), so a second registration
// would silently share, and its release would end, the first one's grab.
std::vector<std::pair<std::uint8_t, std::uint16_t>>& heldCombinations() {
    // One list for the whole process, created on first use. Nothing locks it, so hotkeys must be
    // registered and released on one thread.
    static std::vector<std::pair<std::uint8_t, std::uint16_t>> held;
    return held;
}

// The keysym names of xkbcommon (keysymdef.h without the XK_ prefix) for the keys above that
// are neither letters, digits, the numeric pad nor F1-F24.
constexpr std::pair<std::uint32_t, const char*> KeysymNames[] = {
    {XK_BackSpace, "BackSpace"},
    {XK_Tab, "Tab"},
    {XK_Clear, "Clear"},
    {XK_Return, "Return"},
    {XK_Pause, "Pause"},
    {XK_Scroll_Lock, "Scroll_Lock"},
    {XK_Escape, "Escape"},
    {XK_Home, "Home"},
    {XK_Left, "Left"},
    {XK_Up, "Up"},
    {XK_Right, "Right"},
    {XK_Down, "Down"},
    {XK_Prior, "Page_Up"},
    {XK_Next, "Page_Down"},
    {XK_End, "End"},
    {XK_Select, "Select"},
    {XK_Print, "Print"},
    {XK_Execute, "Execute"},
    {XK_Insert, "Insert"},
    {XK_Menu, "Menu"},
    {XK_Help, "Help"},
    {XK_Delete, "Delete"},
    {0x0020, "space"},
    {0x003b, "semicolon"},
    {0x003d, "equal"},
    {0x002c, "comma"},
    {0x002d, "minus"},
    {0x002e, "period"},
    {0x002f, "slash"},
    {0x0060, "grave"},
    {0x005b, "bracketleft"},
    {0x005c, "backslash"},
    {0x005d, "bracketright"},
    {0x0027, "apostrophe"},
};

// The reverse of keysymOf() as text: ranges first, then the name table. An unknown keysym gives an
// empty string, which portalTrigger() takes as failure.
QString keysymName(std::uint32_t keysym) {
    if ((keysym >= 'a' && keysym <= 'z') || (keysym >= '0' && keysym <= '9'))
        return QString(QChar(char16_t(keysym)));
    // Counts from one: 0xffc9 lies 11 above XK_F1 and becomes F12.
    if (keysym >= XK_F1 && keysym <= XK_F1 + 23)
        return QStringLiteral("F%1").arg(keysym - XK_F1 + 1);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_0 + 9)
        return QStringLiteral("KP_%1").arg(keysym - XK_KP_0);
    // The order must follow the keysyms upwards from XK_KP_Multiply, because the offset is used as
    // the index. The bound of 6 in the test below must match the number of names.
    static const char* const pad[] = {"KP_Multiply", "KP_Add",     "KP_Separator",
                                      "KP_Subtract", "KP_Decimal", "KP_Divide"};
    if (keysym >= XK_KP_Multiply && keysym < XK_KP_Multiply + 6)
        return QString::fromLatin1(pad[keysym - XK_KP_Multiply]);
    for (const auto& [sym, name] : KeysymNames)
        if (sym == keysym)
            return QString::fromLatin1(name);
    return {};
}

// Owns memory that the xcb calls hand over from malloc, so it is released with free rather than
// delete. A null result is allowed and is not freed.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

} // namespace

// Splits a stored code into a keysym and X modifier bits. A code without flags, such as 0x41,
// gives keysym 0x61 and modifiers 0.
std::optional<Shortcut> decodeShortcut(int code) {
    if (code <= 0 || code > 0xffff)
        return std::nullopt;
    // Only the three known flags are taken off. Any other bit above the key codes stays in the
    // value, matches no key and makes the code invalid instead of being dropped silently.
    const auto keysym = keysymOf(code & ~(ShortcutShift | ShortcutCtrl | ShortcutAlt));
    if (!keysym)
        return std::nullopt;
    std::uint16_t modifiers = 0;
    if (code & ShortcutShift)
        modifiers |= XCB_MOD_MASK_SHIFT;
    if (code & ShortcutCtrl)
        modifiers |= XCB_MOD_MASK_CONTROL;
    // Alt is taken to be Mod1, here and in portalTrigger(), so the two must change together.
    if (code & ShortcutAlt)
        modifiers |= XCB_MOD_MASK_1;
    return Shortcut{*keysym, modifiers};
}

// Writes the shortcut as text, with the modifiers always in the order CTRL, ALT, SHIFT: Ctrl+Alt
// with F5 becomes "CTRL+ALT+F5". A code that cannot be decoded gives an empty string.
QString portalTrigger(int code) {
    const std::optional<Shortcut> shortcut = decodeShortcut(code);
    if (!shortcut)
        return {};
    const QString key = keysymName(shortcut->keysym);
    // Every keysym that keysymOf() can return now has a name; this catches a key added to one
    // table but not the other, which would otherwise give a trigger of modifiers alone.
    if (key.isEmpty())
        return {};
    QString trigger;
    if (shortcut->modifiers & XCB_MOD_MASK_CONTROL)
        trigger += QStringLiteral("CTRL+");
    if (shortcut->modifiers & XCB_MOD_MASK_1)
        trigger += QStringLiteral("ALT+");
    if (shortcut->modifiers & XCB_MOD_MASK_SHIFT)
        trigger += QStringLiteral("SHIFT+");
    return trigger + key;
}

GlobalHotkeys::GlobalHotkeys(QObject* parent) : QObject(parent) {
    // The root window of the screen Qt opened.
    const std::optional<x11::QtScreen> screen = x11::qtScreen();
    // Without an X screen no filter is installed, and the other methods test connection_ before
    // they use it.
    if (!screen)
        return;
    connection_ = screen->connection;
    root_ = screen->root;
    // Needs connection_, and must come before any registration: grabbing, releasing and matching
    // all use this mask. It has to stay the same while grabs exist, or ungrab() would name other
    // combinations than those grabbed.
    numLockMask_ = findNumLockMask();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

// Releases the grabs while the connection is still at hand. The application object may already be
// gone by then, so it is tested before the filter is removed.
GlobalHotkeys::~GlobalHotkeys() {
    if (!connection_)
        return;
    unregisterAll();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// The modifier that the NumLock key sets; Mod2 on nearly every keyboard map.
std::uint16_t GlobalHotkeys::findNumLockMask() {
    // The answer whenever the keyboard map cannot be read or names no NumLock key.
    std::uint16_t mask = XCB_MOD_MASK_2;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    if (!symbols)
        return mask;
    // The keycode list is a separate allocation, so the symbol table can be freed right after the
    // lookup.
    Reply<xcb_keycode_t> numLock(xcb_key_symbols_get_keycode(symbols, XK_Num_Lock), &std::free);
    xcb_key_symbols_free(symbols);
    Reply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr),
        &std::free);
    if (!numLock || !map)
        return mask;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    // The reply is a flat array of eight rows, one for each modifier in bit order, each
    // perModifier long. With 4 keycodes a row, row 4 starts at index 16 and stands for 1 << 4,
    // which is Mod2.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            // Keycode 0 marks an unused slot in a row and is skipped.
            for (const xcb_keycode_t* k = numLock.get(); keycode && *k != XCB_NO_SYMBOL; ++k)
                if (*k == keycode)
                    return static_cast<std::uint16_t>(1u << modifier);
        }
    }
    return mask;
}

// A grab matches the modifier state exactly, so a hotkey grabbed once would stop working with
// NumLock or CapsLock on. With NumLock on Mod2 the four variants are 0, 0x10, 0x02 and 0x12.
std::vector<std::uint16_t> GlobalHotkeys::lockVariants() const {
    return {0, numLockMask_, XCB_MOD_MASK_LOCK,
            static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK)};
}

// Registers the shortcut on all its keys or on none. It returns the id that activated() later
// carries, or 0 when nothing was registered.
int GlobalHotkeys::registerHotkey(int shortcutCode) {
    if (!connection_)
        return 0;
    const std::optional<Shortcut> shortcut = decodeShortcut(shortcutCode);
    if (!shortcut)
        return 0;

    // Every key that carries the keysym (a keyboard map may put one on several keys).
    std::vector<Grab> grabs;
    if (xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_)) {
        Reply<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(symbols, shortcut->keysym),
                                      &std::free);
        xcb_key_symbols_free(symbols);
        // The list ends with XCB_NO_SYMBOL and is null when no key carries the keysym. A keycode
        // is taken once only, so that it is not grabbed and recorded twice.
        for (const xcb_keycode_t* k = keycodes.get(); k && *k != XCB_NO_SYMBOL; ++k)
            if (std::none_of(grabs.begin(), grabs.end(),
                             [k](const Grab& g) { return g.keycode == *k; }))
                grabs.push_back({*k, shortcut->modifiers});
    }
    if (grabs.empty())
        return 0;
    // This must come before any grab is sent: one made over a combination already held here would
    // succeed, and undoing it would release the earlier hotkey. One key already held refuses them
    // all.
    auto& held = heldCombinations();
    for (const Grab& grab : grabs)
        if (std::find(held.begin(), held.end(), std::pair{grab.keycode, grab.modifiers}) !=
            held.end())
            return 0;

    // Ask for all grabs, then collect the answers: one that another client holds fails with
    // BadAccess, and then the hotkey is not available at all.
    std::vector<xcb_void_cookie_t> cookies;
    // Each key is grabbed once per lock variant, so two keys make eight requests. The grabs are on
    // the root window, which is where nativeEventFilter() expects the presses.
    for (const Grab& grab : grabs)
        for (std::uint16_t lock : lockVariants())
            cookies.push_back(xcb_grab_key_checked(
                connection_, 0, root_, static_cast<std::uint16_t>(grab.modifiers | lock),
                grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    // The loop does not stop at the first refusal: each cookie is checked, and each error is the
    // caller's to free.
    for (xcb_void_cookie_t cookie : cookies)
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            refused = true;
            std::free(error);
        }
    if (refused) {
        ungrab(grabs); // releases only what this client got; other clients' grabs stay
        return 0;
    }

    // Recorded only once every grab has succeeded. The held list is filled first, because the move
    // below empties grabs.
    const int id = nextId_++;
    for (const Grab& grab : grabs)
        held.emplace_back(grab.keycode, grab.modifiers);
    registrations_.push_back({id, std::move(grabs)});
    return id;
}

// Goes through the same variants as registerHotkey(), so nothing it grabbed is left over. These
// requests have no reply to wait for, so the flush is what sends them now.
void GlobalHotkeys::ungrab(const std::vector<Grab>& grabs) {
    for (const Grab& grab : grabs)
        for (std::uint16_t lock : lockVariants())
            xcb_ungrab_key(connection_, grab.keycode, root_,
                           static_cast<std::uint16_t>(grab.modifiers | lock));
    xcb_flush(connection_);
}

// Gives back the grabs, then the entries in the held list, then the registration. The last step
// comes at the end because the first two read its grabs. An unknown or already released id is
// ignored.
void GlobalHotkeys::unregisterHotkey(int id) {
    auto it = std::find_if(registrations_.begin(), registrations_.end(),
                           [id](const Registration& r) { return r.id == id; });
    if (it == registrations_.end())
        return;
    ungrab(it->grabs);
    auto& held = heldCombinations();
    for (const Grab& grab : it->grabs) {
        auto h = std::find(held.begin(), held.end(), std::pair{grab.keycode, grab.modifiers});
        if (h != held.end())
            held.erase(h);
    }
    registrations_.erase(it);
}

void GlobalHotkeys::unregisterAll() {
    // Each call erases the front entry, which would invalidate an iterator over the list; taking
    // the front anew avoids that and ends when the list is empty.
    while (!registrations_.empty())
        unregisterHotkey(registrations_.front().id);
}

// Turns a grabbed key press into activated(). Returning true stops the event there; false passes
// it on to Qt.
bool GlobalHotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // The type name is what makes the casts below valid, since other platforms pass other
    // structures.
    if (!connection_ || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only tells that the event was sent by a client; without it the event type
    // remains.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    if (press->event != root_)
        return false;
    // Grabs are stored without lock bits, so these are removed before comparing. Ctrl with NumLock
    // on Mod2 arrives as 0x14 and is compared as 0x04.
    const std::uint16_t modifiers =
        press->state & ModifierBits & ~(numLockMask_ | XCB_MOD_MASK_LOCK);
    for (const Registration& registration : registrations_) {
        for (const Grab& grab : registration.grabs) {
            if (grab.keycode == press->detail && grab.modifiers == modifiers) {
                // Returns straight after the signal: a slot may unregister hotkeys and so change
                // the lists being walked. No other match is lost, as a combination is held only
                // once in the process.
                emit activated(registration.id);
                return true;
            }
        }
    }
    return false;
}

} // namespace velmora
