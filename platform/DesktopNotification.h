#pragma once

#include <QString>

namespace velmora {

// Shows a passing desktop notification (org.freedesktop.Notifications on the session bus)
// without waiting for it. False when there is no session bus to ask.
bool showDesktopNotification(const QString& appName, const QString& summary, const QString& body);

} // namespace velmora
