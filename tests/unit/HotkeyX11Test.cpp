// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Global hotkeys on a real X server: a private Xvfb, the application on Qt's xcb platform, and key
// presses typed by xdotool (XTEST), as a person at the keyboard would.
#include "PrivateXvfb.h"
#include "platform/Hotkeys.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace velmora {
namespace {

constexpr int CtrlF3 = 0x4072;
constexpr int CtrlF5 = 0x4074;
constexpr int AltShiftA = ShortcutAlt | ShortcutShift | 'A';
// Ends each key sequence (Ctrl+Alt+F-keys switch virtual terminals in the server itself).
constexpr int EndMark = ShortcutCtrl | ShortcutShift | 0x24;
constexpr std::uint32_t XK_F3 = 0xffc0;
constexpr std::uint32_t XK_F5 = 0xffc2;
constexpr std::uint16_t NumLockMask = XCB_MOD_MASK_2;

void xdotool(const QStringList& args) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0)
        << "xdotool " << args.join(' ').toStdString();
}

// Another X client of the same display, for grabs that are not ours.
class OtherClient {
public:
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) {
        if (!xcb_connection_has_error(c_))
            root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(c_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // The first key that carries the keysym on any level.
    xcb_keycode_t keycode(std::uint32_t keysym) const {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
            xcb_get_keyboard_mapping_reply(
                c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, count), nullptr),
            &std::free);
        if (!map)
            return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        const int perKey = map->keysyms_per_keycode;
        for (int i = 0; i < count * perKey; ++i)
            if (syms[i] == keysym)
                return static_cast<xcb_keycode_t>(setup->min_keycode + i / perKey);
        return 0;
    }

    // Grabs the key with exactly these modifiers; false when another client holds it.
    bool grab(std::uint32_t keysym, std::uint16_t modifiers) {
        xcb_generic_error_t* error =
            xcb_request_check(c_, xcb_grab_key_checked(c_, 0, root_, modifiers, keycode(keysym),
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

    // Which of the four lock combinations of the key this client could grab.
    int grabbableLockVariants(std::uint32_t keysym, std::uint16_t modifiers) {
        int n = 0;
        for (std::uint16_t lock :
             {0, int{NumLockMask}, int{XCB_MOD_MASK_LOCK}, NumLockMask | XCB_MOD_MASK_LOCK})
            n += grab(keysym, static_cast<std::uint16_t>(modifiers | lock));
        xcb_ungrab_key(c_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY);
        xcb_flush(c_);
        return n;
    }

    // The modifier and lock state of the keyboard now.
    std::uint16_t modifierState() const {
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
            xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr), &std::free);
        return reply ? reply->mask : 0;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

class HotkeyX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hotkeys_.isAvailable());
        QObject::connect(&hotkeys_, &GlobalHotkeys::activated,
                         [this](int id) { activations_.push_back(id); });
        endMark_ = hotkeys_.registerHotkey(EndMark);
        ASSERT_GT(endMark_, 0);
    }

    // Types each key combination, then the end mark, and returns the hotkeys activated before the
    // end mark arrived. X delivers events in order, so a press that was to activate nothing has
    // been seen by then.
    std::vector<int> press(const QStringList& keys) {
        activations_.clear();
        for (const QString& key : keys)
            xdotool({QStringLiteral("key"), key});
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+Home")});
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() &&
               std::find(activations_.begin(), activations_.end(), endMark_) == activations_.end())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        auto end = std::find(activations_.begin(), activations_.end(), endMark_);
        EXPECT_NE(end, activations_.end()) << "the end mark hotkey never arrived";
        return {activations_.begin(), end};
    }

    GlobalHotkeys hotkeys_;
    std::vector<int> activations_;
    int endMark_ = 0;
};

using Ids = std::vector<int>;

TEST_F(HotkeyX11, EachPressActivatesItsOwnHotkeyOnly) {
    const int tray = hotkeys_.registerHotkey(16498); // Ctrl+F3
    const int speak = hotkeys_.registerHotkey(CtrlF5);
    const int letter = hotkeys_.registerHotkey(AltShiftA);
    ASSERT_GT(tray, 0);
    ASSERT_GT(speak, 0);
    ASSERT_GT(letter, 0);
    EXPECT_NE(tray, speak);

    EXPECT_EQ(press({"ctrl+F3", "ctrl+F5", "alt+shift+a", "ctrl+F3"}),
              (Ids{tray, speak, letter, tray}));
    // Another key, an extra modifier, a missing modifier: none of them is a hotkey.
    EXPECT_EQ(press({"ctrl+F4", "ctrl+shift+F3", "F3", "shift+a", "ctrl+alt+shift+a"}), Ids{});
}

TEST_F(HotkeyX11, LockKeysDoNotMatter) {
    const int tray = hotkeys_.registerHotkey(CtrlF3);
    const int speak = hotkeys_.registerHotkey(CtrlF5);
    OtherClient x;
    const struct {
        QStringList toggles;
        std::uint16_t state;
    } locks[] = {
        {{"Num_Lock"}, NumLockMask},
        {{"Caps_Lock"}, XCB_MOD_MASK_LOCK},
        {{"Num_Lock", "Caps_Lock"}, NumLockMask | XCB_MOD_MASK_LOCK},
    };
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.toggles.join('+').toStdString());
        for (const QString& key : lock.toggles)
            xdotool({QStringLiteral("key"), key});
        EXPECT_EQ(x.modifierState() & (NumLockMask | XCB_MOD_MASK_LOCK), lock.state);
        EXPECT_EQ(press({"ctrl+F3", "ctrl+F5"}), (Ids{tray, speak}));
        for (const QString& key : lock.toggles)
            xdotool({QStringLiteral("key"), key});
        EXPECT_EQ(x.modifierState() & (NumLockMask | XCB_MOD_MASK_LOCK), 0);
    }
}

TEST_F(HotkeyX11, ReleasedHotkeysAreSilentAndFreeForOthers) {
    const int tray = hotkeys_.registerHotkey(CtrlF3);
    const int speak = hotkeys_.registerHotkey(CtrlF5);
    OtherClient x;
    EXPECT_EQ(x.grabbableLockVariants(XK_F3, XCB_MOD_MASK_CONTROL), 0);

    hotkeys_.unregisterHotkey(tray);
    EXPECT_EQ(x.grabbableLockVariants(XK_F3, XCB_MOD_MASK_CONTROL), 4);
    EXPECT_EQ(press({"ctrl+F3", "ctrl+F5"}), Ids{speak});
    hotkeys_.unregisterHotkey(tray); // twice does no harm
    hotkeys_.unregisterHotkey(12345);

    // Registered again: a new id, and it works.
    const int trayAgain = hotkeys_.registerHotkey(CtrlF3);
    ASSERT_GT(trayAgain, 0);
    EXPECT_NE(trayAgain, tray);
    EXPECT_EQ(press({"ctrl+F3"}), Ids{trayAgain});

    hotkeys_.unregisterAll();
    EXPECT_EQ(x.grabbableLockVariants(XK_F3, XCB_MOD_MASK_CONTROL), 4);
    EXPECT_EQ(x.grabbableLockVariants(XK_F5, XCB_MOD_MASK_CONTROL), 4);
}

TEST_F(HotkeyX11, DestroyingReleasesTheGrabs) {
    {
        GlobalHotkeys other;
        ASSERT_GT(other.registerHotkey(CtrlF5), 0);
    }
    OtherClient x;
    EXPECT_EQ(x.grabbableLockVariants(XK_F5, XCB_MOD_MASK_CONTROL), 4);
}

TEST_F(HotkeyX11, TakenByAnotherProgramIsNotAvailable) {
    auto x = std::make_unique<OtherClient>();
    // The other program holds only one of the four lock combinations of Ctrl+F5.
    ASSERT_TRUE(x->grab(XK_F5, XCB_MOD_MASK_CONTROL | NumLockMask | XCB_MOD_MASK_LOCK));
    EXPECT_EQ(hotkeys_.registerHotkey(CtrlF5), 0);
    // The combinations that were granted before the refusal have been given back.
    EXPECT_TRUE(x->grab(XK_F5, XCB_MOD_MASK_CONTROL));
    EXPECT_TRUE(x->grab(XK_F5, XCB_MOD_MASK_CONTROL | NumLockMask));

    // Once the other program is gone the hotkey can be had.
    x.reset();
    const int speak = hotkeys_.registerHotkey(CtrlF5);
    ASSERT_GT(speak, 0);
    EXPECT_EQ(press({"ctrl+F5"}), Ids{speak});
}

// The same combination twice in this process is refused, as another program's would be: two
// grabs of one client are one grab, and releasing either would silently end the other.
TEST_F(HotkeyX11, SameCombinationTwiceInOneProcessIsRefused) {
    const int first = hotkeys_.registerHotkey(CtrlF3);
    ASSERT_GT(first, 0);
    EXPECT_EQ(hotkeys_.registerHotkey(CtrlF3), 0);
    GlobalHotkeys second;
    EXPECT_EQ(second.registerHotkey(CtrlF3), 0);
    EXPECT_EQ(press({"ctrl+F3"}), Ids{first});

    // Ctrl+F3 and Shift+F3 are different combinations of one key.
    EXPECT_GT(second.registerHotkey(ShortcutShift | 0x72), 0);

    hotkeys_.unregisterHotkey(first);
    EXPECT_GT(second.registerHotkey(CtrlF3), 0);
}

TEST_F(HotkeyX11, CodesWithoutAKeyAreNotAvailable) {
    EXPECT_EQ(hotkeys_.registerHotkey(0), 0);
    EXPECT_EQ(hotkeys_.registerHotkey(ShortcutCtrl | 0xff), 0);
    EXPECT_EQ(hotkeys_.registerHotkey(ShortcutCtrl), 0);
}

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    return velmora::test::runTestsOnPrivateXvfb<QGuiApplication>(argc, argv);
}
