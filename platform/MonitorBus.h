#pragma once

#include <QString>

namespace velmora {

// Tells the running monitor, over the session bus, that something it reads has changed:
// "QzReLoadData" (the task file), "QzReSet" (general settings) or "QzReTabel" (the desktop
// widgets' open flags). A monitor that is not running, or a session without a bus, is no
// error: the monitor reads the files when it starts. Returns whether a monitor took the call.
bool notifyMonitor(const QString& notification);

} // namespace velmora
