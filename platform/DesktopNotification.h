// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <functional>

namespace velmora {

// Shows a passing desktop notification (org.freedesktop.Notifications on the session bus)
// without waiting for it. False when there is no session bus to ask.
// `expireMs` as the service takes it: -1 for its own default.
bool showDesktopNotification(const QString& appName, const QString& summary, const QString& body,
                             int expireMs = -1);

// The same for a program about to end: waits for the notification service's answer, at most
// `timeoutMs`, so that the request has left before the process does. False when it was not
// shown.
bool showDesktopNotificationBeforeExit(const QString& appName, const QString& summary,
                                       const QString& body, int timeoutMs = 2000);

// For a program about to end that offers one thing to do: shows the notification with one
// action (where the service shows actions) and waits in an event loop until the user picks it
// (`picked` runs), the notification is closed, or `waitMs` has passed. Only the signals of the
// service that showed it count. Returns whether the notification was shown.
bool showDesktopNotificationWithAction(const QString& appName, const QString& summary,
                                       const QString& body, const QString& actionLabel,
                                       const std::function<void()>& picked, int waitMs);

} // namespace velmora
