// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>
#include <QObject>
#include <QSet>
#include <QTimer>

class QSystemTrayIcon;

namespace velmora {

// Makes the tray icon blink while at least one alarm window rings and is not paused: every
// 600 ms the icon alternates between the normal icon (Image1, copied from the tray icon when the
// blinker is made) and an empty one (Image2). When the last ringing window pauses or closes, the
// timer stops and the normal icon comes back.
class TrayBlinker : public QObject {
    Q_OBJECT

public:
    // `tray` may be null (no tray icon): the blinking is then kept track of but shown nowhere.
    explicit TrayBlinker(QSystemTrayIcon* tray, QObject* parent = nullptr);
    // The icon made later, once a notification area appeared: its picture is the normal one.
    void setTray(QSystemTrayIcon* tray);

    // Tells whether `window` rings unpaused now. A window that is destroyed counts as silent.
    void setRinging(const QObject* window, bool ringing);
    int ringingCount() const { return ringing_.size(); }

    // The timer's handler: Tag not 0 shows the empty icon and sets Tag to 0; otherwise the
    // normal icon is shown and Tag becomes 1.
    void TrayIconFlashTimer();

    // True while the empty icon is shown.
    bool blank() const { return blank_; }

    QTimer TrayIconFlash; // 600 ms, runs while a window rings unpaused
    int Tag = 0;          // which picture comes next: 1 the empty one, 0 the normal one
    QIcon Image1;         // the normal icon
    const QIcon Image2;   // no picture

private:
    void update();
    void showIcon(bool blank);

    QSystemTrayIcon* tray_;
    QSet<const QObject*> ringing_;
    QSet<const QObject*> watched_;
    bool blank_ = false;
};

} // namespace velmora
