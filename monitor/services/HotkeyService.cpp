// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/HotkeyService.h"

#include "platform/Hotkeys.h"
#include "platform/ShortcutPortal.h"

namespace velmora {

HotkeyService::HotkeyService(bool waylandSession, QObject* parent) : QObject(parent) {
    // The grabs are made on X11 only: in a Wayland session they are not asked for at all.
    if (!waylandSession) {
        grabs_ = new GlobalHotkeys(this);
        connect(grabs_, &GlobalHotkeys::activated, this, &HotkeyService::activated);
    }
    route_ = chooseHotkeyRoute(waylandSession, grabs_ && grabs_->isAvailable());
    if (route_ != HotkeyRoute::Portal)
        return;
    portal_ = new ShortcutPortal(QDBusConnection::sessionBus(), this);
    connect(portal_, &ShortcutPortal::activated, this, [this](const QString& id) {
        if (id == QLatin1String(TrayShortcutId))
            emit activated(PortalTrayId);
        else if (id == QLatin1String(SpeakTimeShortcutId))
            emit activated(PortalSpeakTimeId);
    });
    // A change may name only some of the shortcuts: the others keep theirs.
    connect(portal_, &ShortcutPortal::changed, this, [this](const PortalTriggers& triggers) {
        if (state_.kind != HotkeyState::Kind::Bound)
            return;
        HotkeyState state = state_;
        if (triggers.contains(QLatin1String(TrayShortcutId))) {
            state.trayTrigger = triggers.value(QLatin1String(TrayShortcutId));
            state.trayMissing = false;
        }
        if (triggers.contains(QLatin1String(SpeakTimeShortcutId))) {
            state.speakTimeTrigger = triggers.value(QLatin1String(SpeakTimeShortcutId));
            state.speakTimeMissing = false;
        }
        setState(state);
    });
    // Only what the desktop's answer lists is bound: an empty or partial answer is told.
    connect(portal_, &ShortcutPortal::bound, this, [this](const PortalTriggers& listed) {
        const HotkeyState state = hotkeyStateFromAnswer(listed);
        if (state.kind == HotkeyState::Kind::Unavailable)
            qWarning("TikoraJk：桌面的回答中没有任何一个全局热键");
        setState(state);
        tellOnce();
    });
    connect(portal_, &ShortcutPortal::failed, this,
            [this](ShortcutPortal::Failure failure, const QString& detail) {
                qWarning("TikoraJk：桌面的全局热键不可用（%s）", qPrintable(detail));
                HotkeyState state;
                state.kind = HotkeyState::Kind::Unavailable;
                state.reason = failure == ShortcutPortal::Failure::Refused
                                   ? HotkeyState::Reason::Refused
                                   : HotkeyState::Reason::NoPortal;
                setState(state);
                tellOnce();
            });
}

void HotkeyService::tellOnce() {
    const HotkeyNotice notice = hotkeyNotice(state_);
    if (notice.summary.isEmpty() || toldUnavailable_)
        return;
    toldUnavailable_ = true;
    emit unavailable(notice.summary, notice.body);
}

HotkeyService::~HotkeyService() = default;

HotkeyService::Ids HotkeyService::registerHotkeys(int trayCode, int speakTimeCode) {
    switch (route_) {
    case HotkeyRoute::X11Grabs:
        return {grabs_->registerHotkey(trayCode), grabs_->registerHotkey(speakTimeCode)};
    case HotkeyRoute::Portal:
        if (trayCode != askedTray_ || speakTimeCode != askedSpeakTime_) {
            askedTray_ = trayCode;
            askedSpeakTime_ = speakTimeCode;
            HotkeyState asking;
            asking.kind = HotkeyState::Kind::Asking;
            setState(asking);
            portal_->bind(portalShortcuts(trayCode, speakTimeCode));
        }
        return {PortalTrayId, PortalSpeakTimeId};
    case HotkeyRoute::None:
        break;
    }
    return {};
}

void HotkeyService::releaseHotkeys() {
    if (grabs_)
        grabs_->unregisterAll();
}

void HotkeyService::setState(HotkeyState state) {
    state_ = std::move(state);
    emit stateChanged();
}

} // namespace velmora
