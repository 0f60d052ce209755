// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <functional>

namespace velmora {

// Whether the desktop shows a notification area for the tray icon, looked at when the area's
// owner comes or goes (TrayHostWatch tells) and never in between. missing() comes once per run,
// the first time the probe finds none: at start, or when the tray host goes away later.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    // The probe says whether a tray is there now (QSystemTrayIcon::isSystemTrayAvailable).
    explicit TrayPresence(std::function<bool()> probe, QObject* parent = nullptr);

    // Looks now: at start and at each change of the notification area's owner.
    void check();
    // As the last look found it.
    bool available() const { return available_; }

signals:
    void missing();

private:
    std::function<bool()> probe_;
    bool available_ = true;
    bool told_ = false;
};

} // namespace velmora
