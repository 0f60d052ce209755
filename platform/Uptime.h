#pragma once

#include <QtGlobal>

namespace velmora {

// How long the computer has been running, in milliseconds, time spent suspended included.
qint64 millisecondsSinceBoot();

} // namespace velmora
