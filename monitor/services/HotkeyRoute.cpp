// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/HotkeyRoute.h"

#include "core/Hotkey.h"
#include "platform/Hotkeys.h"

namespace velmora {
namespace {

QString triggerText(const QString& trigger) {
    return trigger.isEmpty() ? QStringLiteral("未分配") : trigger;
}

QString reasonText(HotkeyState::Reason reason) {
    switch (reason) {
    case HotkeyState::Reason::NoPortal:
        return QStringLiteral("桌面没有提供全局快捷键服务（GlobalShortcuts 门户）");
    case HotkeyState::Reason::Refused:
        return QStringLiteral("桌面拒绝了热键申请");
    case HotkeyState::Reason::NoneListed:
        return QStringLiteral("桌面没有登记其中任何一个热键");
    case HotkeyState::Reason::None:
        break;
    }
    return QStringLiteral("原因不明");
}

} // namespace

HotkeyRoute chooseHotkeyRoute(bool waylandSession, bool x11GrabsPossible) {
    // Under Wayland, grabs on XWayland's root window only see keys while one of its windows has
    // the focus: they would look like working hotkeys and rarely fire.
    if (waylandSession)
        return HotkeyRoute::Portal;
    return x11GrabsPossible ? HotkeyRoute::X11Grabs : HotkeyRoute::None;
}

QList<PortalShortcut> portalShortcuts(int trayCode, int speakTimeCode) {
    return {
        {QString::fromLatin1(TrayShortcutId), QStringLiteral("显示/隐藏Velmora电脑闹钟的托盘图标"),
         portalTrigger(trayCode)},
        {QString::fromLatin1(SpeakTimeShortcutId), QStringLiteral("语音报时"),
         portalTrigger(speakTimeCode)},
    };
}

QString hotkeyNote(const HotkeyState& state) {
    switch (state.kind) {
    case HotkeyState::Kind::X11Grabs:
        return {};
    case HotkeyState::Kind::Asking:
        return QStringLiteral("正在向桌面申请全局热键……");
    case HotkeyState::Kind::Bound: {
        const QString tray =
            state.trayMissing ? QStringLiteral("桌面未登记") : triggerText(state.trayTrigger);
        const QString speak = state.speakTimeMissing ? QStringLiteral("桌面未登记")
                                                     : triggerText(state.speakTimeTrigger);
        QString note = QStringLiteral("此桌面会话（Wayland）的全局热键由桌面分配，当前为："
                                      "显示/隐藏托盘图标 %1，语音报时 %2。")
                           .arg(tray, speak);
        if (state.trayMissing || state.speakTimeMissing)
            return note + QStringLiteral("桌面未登记的热键不会生效：可在桌面的系统设置"
                                         "（键盘快捷键）中为 TikoraJk 添加，或重新启动 "
                                         "TikoraJk 再向桌面申请。");
        return note + QStringLiteral("可在桌面的系统设置（键盘快捷键）中更改。");
    }
    case HotkeyState::Kind::Unavailable:
        return QStringLiteral("全局热键在此桌面会话中不可用：%1。").arg(reasonText(state.reason));
    }
    return {};
}

HotkeyState hotkeyStateFromAnswer(const PortalTriggers& listed) {
    HotkeyState state;
    const QString tray = QString::fromLatin1(TrayShortcutId);
    const QString speak = QString::fromLatin1(SpeakTimeShortcutId);
    if (!listed.contains(tray) && !listed.contains(speak)) {
        state.kind = HotkeyState::Kind::Unavailable;
        state.reason = HotkeyState::Reason::NoneListed;
        return state;
    }
    state.kind = HotkeyState::Kind::Bound;
    state.trayMissing = !listed.contains(tray);
    state.speakTimeMissing = !listed.contains(speak);
    state.trayTrigger = listed.value(tray);
    state.speakTimeTrigger = listed.value(speak);
    return state;
}

HotkeyNotice hotkeyNotice(const HotkeyState& state) {
    if (state.kind == HotkeyState::Kind::Unavailable)
        return {QStringLiteral("全局热键不可用"), hotkeyUnavailableMessage(state)};
    if (state.kind != HotkeyState::Kind::Bound || (!state.trayMissing && !state.speakTimeMissing))
        return {};
    return {QStringLiteral("部分全局热键不可用"),
            QStringLiteral("桌面没有登记“%1”热键，它不会生效。可在桌面的系统设置（键盘快捷键）"
                           "中为 TikoraJk 添加；其余功能照常。")
                .arg(state.trayMissing ? QStringLiteral("显示/隐藏托盘图标")
                                       : QStringLiteral("语音报时"))};
}

WorkingHotkeys workingHotkeys(const HotkeyState& state, int trayId, int speakTimeId, int trayCode,
                              int speakTimeCode) {
    WorkingHotkeys working;
    if (state.kind == HotkeyState::Kind::X11Grabs) {
        if (trayId != 0)
            working.tray = hotkeyText(trayCode);
        if (speakTimeId != 0)
            working.speakTime = hotkeyText(speakTimeCode);
    } else if (state.kind == HotkeyState::Kind::Bound) {
        if (!state.trayMissing)
            working.tray = state.trayTrigger;
        if (!state.speakTimeMissing)
            working.speakTime = state.speakTimeTrigger;
    }
    return working;
}

QString workingHotkeysSentence(const HotkeyState& state, int trayId, int speakTimeId, int trayCode,
                               int speakTimeCode) {
    const WorkingHotkeys working =
        workingHotkeys(state, trayId, speakTimeId, trayCode, speakTimeCode);
    const QString& tray = working.tray;
    const QString& speak = working.speakTime;
    QStringList parts;
    if (!speak.isEmpty())
        parts << QStringLiteral("热键 %1 语音报时").arg(speak);
    if (!tray.isEmpty())
        parts << QStringLiteral("%1%2 在托盘出现后显示或隐藏托盘图标")
                     .arg(speak.isEmpty() ? QStringLiteral("热键 ") : QString(), tray);
    return parts.isEmpty() ? QString() : parts.join(QStringLiteral("，")) + QStringLiteral("。");
}

QString hotkeyUnavailableMessage(const HotkeyState& state) {
    if (state.kind != HotkeyState::Kind::Unavailable)
        return {};
    return QStringLiteral("全局热键不可用：%1。Velmora电脑闹钟仍在后台运行，闹钟照常提醒；"
                          "可从应用程序菜单打开“Tikora”管理任务和设置。")
        .arg(reasonText(state.reason));
}

} // namespace velmora
