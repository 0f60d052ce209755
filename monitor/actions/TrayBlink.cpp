// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/TrayBlink.h"

#include <QSystemTrayIcon>

namespace velmora {

// Blinks the tray icon for a set of ringing windows. Changes to that set, including a window's
// destruction, pass through update(), which starts or stops the timer. Timer ticks and update()
// both draw through showIcon(), which records the picture even without a tray.
TrayBlinker::TrayBlinker(QSystemTrayIcon* tray, QObject* parent)
    : QObject(parent), Image1(tray ? tray->icon() : QIcon()), tray_(tray) {
    TrayIconFlash.setInterval(600);
    connect(&TrayIconFlash, &QTimer::timeout, this, &TrayBlinker::TrayIconFlashTimer);
}

void TrayBlinker::setTray(QSystemTrayIcon* tray) {
    tray_ = tray;
    Image1 = tray ? tray->icon() : QIcon();
    if (tray_ && blank_)
        tray_->setIcon(Image2);
}

void TrayBlinker::setRinging(const QObject* window, bool ringing) {
    if (!window)
        return;
    if (ringing) {
        ringing_.insert(window);
        if (!watched_.contains(window)) {
            watched_.insert(window);
            // The blinker's own lifetime ends the connection, so either may go first.
            connect(window, &QObject::destroyed, this, [this, window] {
                // The pointer is only a key here; forgetting it lets a new window at the same
                // address be watched again.
                watched_.remove(window);
                ringing_.remove(window);
                update();
            });
        }
    } else {
        ringing_.remove(window);
    }
    update();
}

void TrayBlinker::update() {
    if (!ringing_.isEmpty()) {
        // Restarting a running timer would put off the next flip whenever another window rings.
        if (!TrayIconFlash.isActive())
            TrayIconFlash.start();
        return;
    }
    TrayIconFlash.stop();
    showIcon(false);
}

void TrayBlinker::TrayIconFlashTimer() {
    // From Tag 0, the tick at 600 ms keeps the normal icon and the one at 1200 ms blanks it.
    if (Tag != 0) {
        showIcon(true);
        Tag = 0;
    } else {
        showIcon(false);
        Tag = 1;
    }
}

void TrayBlinker::showIcon(bool blank) {
    blank_ = blank;
    if (tray_)
        tray_->setIcon(blank ? Image2 : Image1);
}

} // namespace velmora
