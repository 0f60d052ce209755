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
    const auto takeTriggers = [this](const PortalTriggers& triggers) {
        HotkeyState state = state_;
        state.kind = HotkeyState::Kind::Bound;
        state.reason = HotkeyState::Reason::None;
        // A change may name only some of the shortcuts: the others keep theirs.
        if (triggers.contains(QLatin1String(TrayShortcutId)))
            state.trayTrigger = triggers.value(QLatin1String(TrayShortcutId));
        if (triggers.contains(QLatin1String(SpeakTimeShortcutId)))
            state.speakTimeTrigger = triggers.value(QLatin1String(SpeakTimeShortcutId));
        setState(state);
    };
    connect(portal_, &ShortcutPortal::bound, this, [this, takeTriggers](const PortalTriggers& t) {
        state_.trayTrigger.clear();
        state_.speakTimeTrigger.clear();
        takeTriggers(t);
    });
    connect(portal_, &ShortcutPortal::changed, this, takeTriggers);
    connect(portal_, &ShortcutPortal::failed, this,
            [this](ShortcutPortal::Failure failure, const QString& detail) {
                qWarning("TikoraJk: the desktop's global shortcuts are unavailable (%s)",
                         qPrintable(detail));
                HotkeyState state;
                state.kind = HotkeyState::Kind::Unavailable;
                state.reason = failure == ShortcutPortal::Failure::Refused
                                   ? HotkeyState::Reason::Refused
                                   : HotkeyState::Reason::NoPortal;
                setState(state);
                if (!toldUnavailable_) {
                    toldUnavailable_ = true;
                    emit unavailable(hotkeyUnavailableMessage(state_));
                }
            });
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
