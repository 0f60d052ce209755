// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace velmora {

class Clock;

// The manager's command line: `Tikora COMMAND [options]` on the task file and the settings of
// the program folder (or of --folder DIR). Writes results to `out` and messages to `err`, and
// returns the exit status: 0 done, 2 a usage or value error, 1 a file that cannot be read or
// written. On any error nothing is changed.
int runCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err,
                   const Clock& clock);

// The folder of `Tikora --folder DIR` (or `--folder=DIR`) with no command: the window opens on
// the files of that folder. None for any other arguments.
std::optional<QString> windowFolderArgument(const QStringList& arguments);

// What `Tikora help` prints.
QString usageText();

} // namespace velmora
