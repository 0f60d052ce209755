// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace velmora {

// The folder of the running executable, with a trailing "/": every file the programs keep
// beside themselves is found here.
QString programFolder();

// A file name joined to the program folder.
QString programFile(const QString& name);

} // namespace velmora
