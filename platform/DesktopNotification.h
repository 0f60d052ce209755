// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace velmora {

// Shows a passing desktop notification (org.freedesktop.Notifications on the session bus)
// without waiting for it. False when there is no session bus to ask.
bool showDesktopNotification(const QString& appName, const QString& summary, const QString& body);

// The same for a program about to end: waits for the notification service's answer, at most
// `timeoutMs`, so that the request has left before the process does. False when it was not
// shown.
bool showDesktopNotificationBeforeExit(const QString& appName, const QString& summary,
                                       const QString& body, int timeoutMs = 2000);

} // namespace velmora
