// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The rules of a Wayland session: which Qt platform the monitor takes, where its hotkeys come
// from, how a hotkey reads as a portal trigger, and what the user and the manager are told.
#include "monitor/services/FirstStart.h"
#include "monitor/services/HotkeyRoute.h"
#include "monitor/services/TrayPresence.h"
#include "platform/Hotkeys.h"
#include "platform/SessionPlatform.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// An environment variable that is not set, as opposed to s(""), which is set but empty.
std::optional<QString> unset;
// Reads the literal as UTF-8, which the Chinese texts below need; a Latin-1 conversion would
// garble them.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// The three values of an environment are the user's own Qt platform, the Wayland display and the X
// display, in that order. An X display wins over Wayland as long as the user has chosen nothing.
TEST(ChoosePlatform, FollowsTheSessionAndTheUsersChoice) {
    struct Case {
        const char* what;
        SessionEnvironment env;
        // Empty means that nothing is to be set, because the user has chosen already or Qt is to
        // decide. nativeWayland is judged separately and can be true even then, as with the user's
        // own "wayland".
        QString platform;
        bool nativeWayland;
    };
    const Case cases[] = {
        {"X11 session", {unset, unset, s(":0")}, "xcb", false},
        {"Wayland with XWayland stays on X", {unset, s("wayland-0"), s(":1")}, "xcb", false},
        {"Wayland without XWayland runs natively", {unset, s("wayland-0"), unset}, "wayland", true},
        {"an empty DISPLAY is no display", {unset, s("wayland-0"), s("")}, "wayland", true},
        {"the user's xcb is kept", {s("xcb"), s("wayland-0"), s(":1")}, "", false},
        {"the user's wayland is kept and noted", {s("wayland"), s("wayland-0"), s(":1")}, "", true},
        {"a list of fallbacks counts by its first",
         {s("wayland-egl;xcb"), s("w"), s(":1")},
         "",
         true},
        {"offscreen is nobody's session", {s("offscreen"), unset, unset}, "", false},
        {"no display at all: Qt decides", {unset, unset, unset}, "", false},
    };
    for (const Case& c : cases) {
        const PlatformChoice choice = choosePlatform(c.env);
        EXPECT_EQ(choice.platform, c.platform) << c.what;
        EXPECT_EQ(choice.nativeWayland, c.nativeWayland) << c.what;
        // The note is there exactly when the windows run on the compositor, and names what the
        // session does not allow.
        EXPECT_EQ(choice.note.isEmpty(), !c.nativeWayland) << c.what;
        if (c.nativeWayland) {
            EXPECT_TRUE(choice.note.contains(QStringLiteral("抖动"))) << c.what;
            EXPECT_TRUE(choice.note.contains(QStringLiteral("位置"))) << c.what;
        }
    }
}

TEST(ChooseHotkeyRoute, WaylandAsksTheDesktopX11Grabs) {
    // Without Wayland the second argument decides between grabs and no hotkeys at all; in a
    // Wayland session it changes nothing and the portal is asked either way.
    EXPECT_EQ(chooseHotkeyRoute(false, true), HotkeyRoute::X11Grabs);
    EXPECT_EQ(chooseHotkeyRoute(false, false), HotkeyRoute::None);
    // XWayland's root window sees keys only while its own windows have the focus.
    EXPECT_EQ(chooseHotkeyRoute(true, true), HotkeyRoute::Portal);
    EXPECT_EQ(chooseHotkeyRoute(true, false), HotkeyRoute::Portal);
    // An X display beside the Wayland one does not change the kind of session, and an empty
    // Wayland display counts as none.
    EXPECT_TRUE(isWaylandSession({unset, s("wayland-0"), s(":1")}));
    EXPECT_FALSE(isWaylandSession({unset, s(""), s(":1")}));
}

TEST(PortalTrigger, WritesModifiersAndKeysymNames) {
    // A code holds the key in its low byte and the modifiers above it: 0x2000 Shift, 0x4000 Ctrl,
    // 0x8000 Alt. 16498 is 0x4072, Ctrl with key 0x72, so "CTRL+F3". Modifiers are written in the
    // order CTRL, ALT, SHIFT. A code without a known key gives an empty trigger, even when a
    // modifier is set.
    const std::pair<int, const char*> cases[] = {
        {16498, "CTRL+F3"}, // the defaults
        {16500, "CTRL+F5"},
        {0x4000 | 0x8000 | 'T', "CTRL+ALT+t"}, // letters are their lower-case keysyms
        {0x2000 | 0x4000 | 0x8000 | 0x87, "CTRL+ALT+SHIFT+F24"},
        {0x8000 | '7', "ALT+7"},
        {0x2000 | 0x21, "SHIFT+Page_Up"},
        {0x4000 | 0x22, "CTRL+Page_Down"},
        {0x4000 | 0x20, "CTRL+space"},
        {0x4000 | 0x2E, "CTRL+Delete"},
        {0x4000 | 0x13, "CTRL+Pause"},
        {0x4000 | 0x25, "CTRL+Left"},
        {0x4000 | 0x60, "CTRL+KP_0"},
        {0x4000 | 0x6B, "CTRL+KP_Add"},
        {0x4000 | 0xBA, "CTRL+semicolon"},
        {0x72, "F3"}, // no modifier
        {0, ""},      // no key
        {0x4000 | 0xFF, ""},
        {0x10000, ""},
    };
    for (const auto& [code, trigger] : cases)
        EXPECT_EQ(portalTrigger(code), QString::fromLatin1(trigger)) << code;
}

TEST(PortalShortcuts, AskForTheConfiguredKeysWithChineseDescriptions) {
    // The tray key goes in first and the key for speaking the time second, and the list keeps that
    // order. The ids matter more than the order, since hotkeyStateFromAnswer matches the desktop's
    // answer by them.
    const QList<PortalShortcut> shortcuts = portalShortcuts(0x4000 | 0x8000 | 'T', 16500);
    ASSERT_EQ(shortcuts.size(), 2);
    EXPECT_EQ(shortcuts[0].id, QLatin1String(TrayShortcutId));
    EXPECT_EQ(shortcuts[0].trigger, QStringLiteral("CTRL+ALT+t"));
    EXPECT_TRUE(shortcuts[0].description.contains(QStringLiteral("托盘图标")));
    EXPECT_EQ(shortcuts[1].id, QLatin1String(SpeakTimeShortcutId));
    EXPECT_EQ(shortcuts[1].trigger, QStringLiteral("CTRL+F5"));
    EXPECT_EQ(shortcuts[1].description, QStringLiteral("语音报时"));
    // A code that is no key is asked for without a preferred trigger: the desktop assigns one.
    EXPECT_TRUE(portalShortcuts(0, 0)[0].trigger.isEmpty());
}

TEST(HotkeyNote, SaysWhatTheDesktopAssignedOrWhyThereIsNone) {
    // A default state stands for X11 grabs, which is why it yields neither a note nor a message.
    HotkeyState state;
    EXPECT_TRUE(hotkeyNote(state).isEmpty()) << "X11 grabs need no note";
    EXPECT_TRUE(hotkeyUnavailableMessage(state).isEmpty());

    state.kind = HotkeyState::Kind::Bound;
    // The other trigger stays empty on purpose: a bound shortcut without keys is told in the note
    // as not assigned, but it does not make the hotkeys unavailable.
    state.trayTrigger = QStringLiteral("Meta+Shift+T");
    const QString bound = hotkeyNote(state);
    EXPECT_TRUE(bound.contains(QStringLiteral("Meta+Shift+T")));
    EXPECT_TRUE(bound.contains(QStringLiteral("语音报时 未分配"))) << bound.toStdString();
    EXPECT_TRUE(hotkeyUnavailableMessage(state).isEmpty());

    // Starts from a fresh state, so that the trigger set above cannot slip into the texts for the
    // unavailable case.
    state = {};
    state.kind = HotkeyState::Kind::Unavailable;
    state.reason = HotkeyState::Reason::NoPortal;
    EXPECT_TRUE(hotkeyNote(state).contains(QStringLiteral("GlobalShortcuts")));
    EXPECT_TRUE(hotkeyUnavailableMessage(state).contains(QStringLiteral("Tikora")));
    // Nothing but the reason changes, so the different wording must come from it: a refusal is
    // told as a refusal and not as a missing portal.
    state.reason = HotkeyState::Reason::Refused;
    EXPECT_TRUE(hotkeyNote(state).contains(QStringLiteral("拒绝")));
    EXPECT_TRUE(hotkeyUnavailableMessage(state).contains(QStringLiteral("拒绝")));
}

// Three questions in order: if the answer lists them all, there is nothing to bind; if it has no
// list, bind; if the list is incomplete, bind from version 2 on but not with version 1.
TEST(ShortcutPortalRules, AsksBindShortcutsOnlyWhereThePortalBindsThere) {
    struct Case {
        const char* what;
        uint version;
        bool answerLists; // the session's answer carries a shortcut list at all
        bool allListed;
        bool binds;
    };
    const Case cases[] = {
        {"the session already holds them all", 1, true, true, false},
        {"a later version holding them all", 2, true, true, false},
        {"first version registering at the session: binding only opens settings", 1, true, false,
         false},
        {"an answer without a list: the documented way", 1, false, false, true},
        {"a later version that listed only some", 2, true, false, true},
        {"a later version without a list", 2, false, false, true},
    };
    for (const Case& c : cases) {
        // The trace names the failing row, as the three inputs alone would be hard to place.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShortcutPortal::needsBindShortcuts(c.version, c.answerLists, c.allListed),
                  c.binds);
    }
}

TEST(HotkeyNote, OnlyWhatTheDesktopListsIsBoundAndTheRestIsTold) {
    const QString tray = QString::fromLatin1(TrayShortcutId);
    const QString speak = QString::fromLatin1(SpeakTimeShortcutId);
    // Both listed: bound, nothing to tell.
    HotkeyState state = hotkeyStateFromAnswer({{tray, s("Ctrl+F3")}, {speak, s("")}});
    // An id listed with an empty trigger is registered all the same. It reads as not assigned,
    // which is a different text from the one for an id that the desktop left out.
    EXPECT_EQ(state.kind, HotkeyState::Kind::Bound);
    EXPECT_TRUE(hotkeyNotice(state).summary.isEmpty());
    EXPECT_TRUE(hotkeyNote(state).contains(s("语音报时 未分配")))
        << hotkeyNote(state).toStdString();

    // One listed: the other is named as not registered, and what to do.
    state = hotkeyStateFromAnswer({{tray, s("Ctrl+F3")}});
    // One listed shortcut is enough for Bound; the absent one is kept as a flag, from which the
    // note and the notice take their wording.
    EXPECT_EQ(state.kind, HotkeyState::Kind::Bound);
    EXPECT_TRUE(state.speakTimeMissing);
    EXPECT_TRUE(hotkeyNote(state).contains(s("显示/隐藏托盘图标 Ctrl+F3")));
    EXPECT_TRUE(hotkeyNote(state).contains(s("语音报时 桌面未登记")));
    EXPECT_TRUE(hotkeyNote(state).contains(s("系统设置"))) << hotkeyNote(state).toStdString();
    HotkeyNotice notice = hotkeyNotice(state);
    // The summary speaks of some hotkeys here and of the hotkeys as a whole when none was listed,
    // so the user can tell a partial loss from a complete one.
    EXPECT_EQ(notice.summary, s("部分全局热键不可用"));
    EXPECT_TRUE(notice.body.contains(s("“语音报时”"))) << notice.body.toStdString();

    // None listed (an empty answer, or ids the program never asked for): unavailable.
    for (const PortalTriggers& listed : {PortalTriggers{}, PortalTriggers{{s("other"), s("A")}}}) {
        // Unknown ids count for nothing: an answer with only "other" ends in the same state as an
        // empty one.
        state = hotkeyStateFromAnswer(listed);
        EXPECT_EQ(state.kind, HotkeyState::Kind::Unavailable);
        EXPECT_TRUE(hotkeyNote(state).contains(s("没有登记"))) << hotkeyNote(state).toStdString();
        notice = hotkeyNotice(state);
        EXPECT_EQ(notice.summary, s("全局热键不可用"));
        EXPECT_TRUE(notice.body.contains(s("Tikora"))) << notice.body.toStdString();
    }
}

TEST(HotkeyNote, WithoutATrayOnlyTheHotkeysThatWorkAreNamed) {
    // A default state again means X11 grabs, where the ids passed along tell which keys were
    // really obtained.
    HotkeyState grabs;
    HotkeyState bound =
        hotkeyStateFromAnswer({{QString::fromLatin1(SpeakTimeShortcutId), s("Meta+S")}});
    HotkeyState asking;
    asking.kind = HotkeyState::Kind::Asking;
    HotkeyState none;
    none.kind = HotkeyState::Kind::Unavailable;
    struct Case {
        const char* what;
        // References to the states declared above, which therefore have to outlive the table.
        const HotkeyState& state;
        // Results of the X11 grabs, with 0 for a key that could not be had. They count for grabbed
        // keys only: the bound row passes 1 and 2, and still the tray key goes unnamed because the
        // desktop did not list it.
        int trayId, speakId;
        QString expected;
    };
    const Case cases[] = {
        {"both grabbed", grabs, 1, 2,
         s("热键 Ctrl+F5 语音报时，Ctrl+F3 在托盘出现后显示或隐藏托盘图标。")},
        {"the tray key taken by another program", grabs, 0, 2, s("热键 Ctrl+F5 语音报时。")},
        {"only the tray key", grabs, 1, 0, s("热键 Ctrl+F3 在托盘出现后显示或隐藏托盘图标。")},
        {"neither grabbed", grabs, 0, 0, QString()},
        {"the desktop bound only one", bound, 1, 2, s("热键 Meta+S 语音报时。")},
        {"the desktop has not answered", asking, 1, 2, QString()},
        {"unavailable", none, 1, 2, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 16498 and 16500 are Ctrl+F3 and Ctrl+F5, used for the text of grabbed keys. A key bound
        // by the desktop is shown with the desktop's own trigger, as Meta+S shows. With no working
        // key the sentence is empty.
        EXPECT_EQ(workingHotkeysSentence(c.state, c.trayId, c.speakId, 16498, 16500), c.expected);
    }
}

TEST(FirstStartNotice, SaysWhereTheMonitorRunsHowToAddAnAlarmAndOnlyTheHotkeysThatWork) {
    struct Case {
        const char* what;
        bool tray;
        // The tray key comes first, then the one for speaking the time. An empty string is a key
        // that does not work and must not be mentioned.
        WorkingHotkeys keys;
        // Pieces the body must contain and pieces it must not. The second list catches a notice
        // that promises a key or a tray icon that is not there.
        QStringList said, unsaid;
    };
    // The hint on where to change the keys makes sense only next to a key, so the last case
    // expects it to be absent.
    const QString change = s("可在任务管理的“设置”中更改");
    const Case cases[] = {
        {"a tray, both keys",
         true,
         {s("Ctrl+F3"), s("Ctrl+F5")},
         {s("系统托盘"), s("单击托盘图标"), s("“新建”（Ctrl+N）"),
          s("热键：Ctrl+F5 语音报时，Ctrl+F3 隐藏或显示托盘图标；"), change},
         {s("后台运行")}},
        {"a tray, the tray key taken by another program",
         true,
         {QString(), s("Ctrl+F5")},
         {s("热键：Ctrl+F5 语音报时；"), change},
         {s("Ctrl+F3")}},
        {"no tray, the desktop's own trigger",
         false,
         {QString(), s("Meta+S")},
         {s("后台运行"), s("应用程序菜单"), s("热键：Meta+S 语音报时；")},
         {s("托盘图标"), s("桌面上没有系统托盘")}},
        {"no hotkeys at all", true, {}, {s("“新建”")}, {s("热键"), change}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The summary is the same in each case; tray and keys show in the body alone.
        const StartNotice notice = firstStartNotice(c.tray, c.keys);
        EXPECT_EQ(notice.summary, s("Velmora电脑闹钟已开始运行"));
        for (const QString& text : c.said)
            EXPECT_TRUE(notice.body.contains(text))
                << text.toStdString() << " in " << notice.body.toStdString();
        for (const QString& text : c.unsaid)
            EXPECT_FALSE(notice.body.contains(text))
                << text.toStdString() << " in " << notice.body.toStdString();
    }
    // The working keys as the user presses them: the grabs made, the desktop's triggers.
    const WorkingHotkeys grabbed = workingHotkeys(HotkeyState{}, 0, 2, 16498, 16500);
    // The tray id is 0, so that key was not grabbed and stays empty although its code is valid.
    // The other id is 2, and code 16500 gives "Ctrl+F5".
    EXPECT_TRUE(grabbed.tray.isEmpty());
    EXPECT_EQ(grabbed.speakTime, s("Ctrl+F5"));
}

TEST(TrayPresence, TellsOnceWhetherTheTrayIsMissingAtStartOrGoesLater) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    bool tray = true;
    // The probe reads `tray` by reference, so changing the variable changes what the next check()
    // finds, without a real tray host.
    TrayPresence presence([&] { return tray; });
    int told = 0;
    // Counts the signals; the test is about how often missing() is sent, not just whether it is.
    QObject::connect(&presence, &TrayPresence::missing, [&] { ++told; });
    presence.check();
    EXPECT_EQ(told, 0);
    tray = false; // the tray host went away
    presence.check();
    EXPECT_FALSE(presence.available());
    EXPECT_EQ(told, 1);
    // The tray is still gone here, and a repeated check must not send the signal again.
    presence.check();
    tray = true;
    presence.check();
    // The return of the tray updates available() but does not make the signal ready to be sent a
    // second time.
    EXPECT_TRUE(presence.available());
    tray = false; // and again: the user has been told already
    presence.check();
    EXPECT_EQ(told, 1);
}

} // namespace
} // namespace velmora
