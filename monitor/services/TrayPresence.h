// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace velmora {

// Whether the desktop shows a notification area for the tray icon, looked at now and then (Qt
// tells nobody when a tray host comes or goes). missing() comes once per run, the first time the
// probe finds none: at start, or when the tray host goes away later.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 10000;

    // The probe says whether a tray is there now (QSystemTrayIcon::isSystemTrayAvailable).
    explicit TrayPresence(std::function<bool()> probe, QObject* parent = nullptr);

    // Looks now; the timer calls it every IntervalMs.
    void check();
    // As the last look found it.
    bool available() const { return available_; }

signals:
    void missing();

private:
    std::function<bool()> probe_;
    QTimer timer_;
    bool available_ = true;
    bool told_ = false;
};

} // namespace velmora
