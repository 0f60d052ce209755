// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QObject>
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

// One choice offered on a notification: `key` is what the program is told, `label` what the
// user reads. The key "default" is a click on the notification itself.
struct NotificationAction {
    QString key;
    QString label;
};

// The same with choices, where the notification service offers them (one that does not shows
// the text alone). `picked` is called with the key of the choice the user made, once, on the
// thread of `context`, and never after `context` has gone or the notification was closed.
// `timeoutMs` as the service takes it: -1 its own default, 0 until the user closes it.
bool showDesktopNotification(const QString& appName, const QString& summary, const QString& body,
                             const QList<NotificationAction>& actions, QObject* context,
                             std::function<void(const QString& key)> picked, int timeoutMs = -1);

// For a program about to end that offers one thing to do: shows the notification with one
// choice (where the service offers choices; else the text alone) and waits in an event loop
// until the user picks it (`picked` runs), the notification is closed, or `waitMs` has passed.
// Only the signals of the service that showed it count. Returns whether it was shown.
bool showDesktopNotificationWithAction(const QString& appName, const QString& summary,
                                       const QString& body, const QString& actionLabel,
                                       const std::function<void()>& picked, int waitMs);

} // namespace velmora
