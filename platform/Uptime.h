// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

namespace velmora {

// How long the computer has been running, in milliseconds, time spent suspended included.
qint64 millisecondsSinceBoot();

} // namespace velmora
