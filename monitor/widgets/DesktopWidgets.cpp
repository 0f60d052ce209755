// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/widgets/DesktopWidgets.h"

#include "core/IniFile.h"
#include "core/SettingKeys.h"
#include "monitor/schedule/TaskDispatch.h"
#include "monitor/services/TrayMenu.h"

#include <QAction>

namespace velmora {
namespace {

// Keeps three things in step for each desktop window: the window itself, the tag of its tray item
// (1 open, 0 closed) and its stored `open` flag. openAtStart and reconcile go from the flags to
// the windows, while a tray click goes through toggle, which changes the window and then writes
// the flag. The windows call back through the WidgetHost functions, which pass the work on to the
// main window's host, actions and tray menu. QPointer members turn null by themselves once a
// window is deleted.
constexpr DesktopWidget Order[] = {DesktopWidget::TableClock, DesktopWidget::CountDown,
                                   DesktopWidget::NumClock};

} // namespace

DesktopWidgets::DesktopWidgets(TrayMenuHost& host, TaskActions& actions, TrayMenu& menu,
                               QObject* parent)
    : QObject(parent), host_(host), actions_(actions), menu_(menu) {
    // The handlers capture `this`, so they must not be called once this object is gone.
    menu_.setHandler(menu_.N9, [this] { N9Click(); });
    menu_.setHandler(menu_.N12, [this] { N12Click(); });
    menu_.setHandler(menu_.N10, [this] { N10Click(); });
}

DesktopWidgets::~DesktopWidgets() {
    // The windows reach the settings and the task file through here: none may outlive it.
    delete form6_.data();
    // Deleted at once, since deleteLater would wait for the event loop. A window already gone
    // reads as null here, and deleting null does nothing.
    delete form7_.data();
    delete form9_.data();
}

QWidget* DesktopWidgets::window(DesktopWidget which) const {
    switch (which) {
    case DesktopWidget::TableClock:
        return form6_;
    case DesktopWidget::CountDown:
        return form7_;
    case DesktopWidget::NumClock:
        // The last case leaves the switch so that the function ends in a return whatever the
        // value; item and placement do the same.
        break;
    }
    return form9_;
}

QAction* DesktopWidgets::item(DesktopWidget which) const {
    switch (which) {
    case DesktopWidget::TableClock:
        return menu_.N9;
    case DesktopWidget::CountDown:
        return menu_.N10;
    case DesktopWidget::NumClock:
        break;
    }
    return menu_.N12;
}

const DesktopPlacement& DesktopWidgets::placement(DesktopWidget which) const {
    switch (which) {
    case DesktopWidget::TableClock:
        return TableClockPlacement;
    case DesktopWidget::CountDown:
        return CountDownPlacement;
    case DesktopWidget::NumClock:
        break;
    }
    return NumClockPlacement;
}

bool DesktopWidgets::openFlag(DesktopWidget which) const {
    return readBoolSetting(*host_.ConfigIni(), placement(which).open);
}

// Expects that the old window, if there was one, has been closed: the member is overwritten
// without a look at what it held.
void DesktopWidgets::create(DesktopWidget which) {
    DesktopWindow* window = nullptr;
    switch (which) {
    case DesktopWidget::TableClock:
        window = form6_ = new TForm6(*this);
        break;
    case DesktopWidget::CountDown:
        window = form7_ = new TForm7(*this);
        break;
    case DesktopWidget::NumClock:
        window = form9_ = new TForm9(*this);
        break;
    }
    window->FormShow();
}

void DesktopWidgets::open(DesktopWidget which) {
    create(which);
    // Tagged only after create has returned, so a window that fails to open is not marked as open.
    TrayMenu::setTag(item(which), 1);
}

void DesktopWidgets::close(DesktopWidget which) {
    if (QWidget* w = window(which)) {
        w->close(); // deleted on close, once control is back in the event loop
        // Covers a window that does not accept the close; asking twice for deletion does no harm.
        w->deleteLater();
    }
    TrayMenu::setTag(item(which), 0);
}

void DesktopWidgets::openAtStart() {
    for (const DesktopWidget which : Order)
        if (openFlag(which))
            open(which);
}

void DesktopWidgets::reconcile() {
    for (const DesktopWidget which : Order) {
        QAction* const it = item(which);
        // The tag decides, not the pointer, which stays set until the event loop has deleted a
        // closed window. A countdown opened here has already read its record in showMore, so it
        // needs no readRecord below.
        if (openFlag(which) && TrayMenu::tag(it) == 0)
            open(which);
        else if (!openFlag(which) && TrayMenu::tag(it) == 1)
            close(which);
        else if (which == DesktopWidget::CountDown && form7_)
            form7_->readRecord(); // what it counts down to may have changed as well
    }
}

void DesktopWidgets::tasksChanged() {
    // `found` is set once readRecord has read a stored countdown; that kind is refreshed by
    // reconcile or recreate instead.
    if (form7_ && !countdownMemory.found)
        form7_->readRecord();
}

void DesktopWidgets::toggle(DesktopWidget which) {
    QAction* const it = item(which);
    IniFile& ini = *host_.ConfigIni();
    if (TrayMenu::tag(it) == 1) {
        close(which);
        writeBoolSetting(ini, placement(which).open, false);
    } else {
        // Window first, flag second: if opening throws, the setting is not written.
        open(which);
        writeBoolSetting(ini, placement(which).open, true);
    }
}

const Clock& DesktopWidgets::clock() const {
    return host_.clock();
}

IniFile& DesktopWidgets::config() {
    return *host_.ConfigIni();
}

TaskFile& DesktopWidgets::taskFile() {
    return *host_.XMLDocument1();
}

void DesktopWidgets::AlarmWork(const QString& Title, const QDateTime& AlarmTime, int SpeakTimeBool,
                               int AlarmBetween, const QString& Content, const QString& Music) {
    actions_.AlarmWork(Title, AlarmTime, SpeakTimeBool, AlarmBetween, Content, Music);
}

void DesktopWidgets::startManager() {
    menu_.Pop_SetFormClick();
}

void DesktopWidgets::widgetHidden(DesktopWidget which) {
    // hideClick has already cleared the flag and closed the window; with the tag at 0 the next
    // tray click opens it again.
    TrayMenu::setTag(item(which), 0);
    menu_.showBalloon(QStringLiteral("您可以右键点击这里恢复显示。"));
}

void DesktopWidgets::recreate(DesktopWidget which) {
    // The old window may be the caller, as in topmostClick, so it is deleted later, not here. By
    // then create has pointed the member at the new window, which the old one's deletion leaves
    // alone. The tag is not touched.
    if (QWidget* old = window(which)) {
        old->close();
        old->deleteLater();
    }
    create(which);
}

} // namespace velmora
