// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <functional>

namespace velmora {

// Where the programs keep the user's files (Date.xml, Config.ini, Log.ini, the task file's lock,
// the downloads, the manager's draft) and whether they update themselves. One rule for the
// monitor, the manager, its command line and the updater:
//
// - A program folder that can be written and holds a Date.xml, or that can be written and was
//   not installed system-wide, is a portable install: every file lies beside the programs.
// - Otherwise (a package install in /usr/lib/velmora, or a folder the user cannot write) each
//   user's files lie in $XDG_DATA_HOME/velmora, ~/.local/share/velmora when that is unset or not
//   an absolute path.
//
// A system-wide install carries the file SystemInstallMarker beside the programs. Such an install,
// and any program folder the user cannot write, is updated by whoever installed it (the system's
// package manager): the updater leaves it alone.

// The file a system-wide install (the Debian package) puts beside the programs.
inline const QString SystemInstallMarker = QStringLiteral("system-install");

// Told where the updater would otherwise offer an update.
inline const QString SystemUpdatesText = QStringLiteral("本程序由系统的软件包管理器更新。");

struct FolderEnvironment {
    QString xdgDataHome; // $XDG_DATA_HOME, empty when unset
    QString home;        // the user's home folder (userHomeFolder()), empty when unknown
};

// The user's home folder: $HOME, else (unset, empty or not an absolute path) this user's entry
// in the password database; empty when neither gives one.
QString userHomeFolder();

// The questions the rule asks of the file system; tests answer them from a table.
struct FolderProbe {
    std::function<bool(const QString& folder)> writable;
    std::function<bool(const QString& path)> exists;
};

struct Folders {
    QString program; // with a trailing "/"
    QString data;    // with a trailing "/"
    // The data folder is the program folder.
    bool portable = true;
    // The programs are updated by the system's package manager, never by the updater.
    bool systemUpdates = false;
    // Why the user's data folder may not be used (Chinese, naming it and the fix); empty when
    // it may. Every program refuses to start on it rather than read or write files there.
    QString refusal;
};

// `programFolder` with a trailing "/".
Folders chooseFolders(const QString& programFolder, const FolderEnvironment& environment,
                      const FolderProbe& probe);

// The rule over this process's program folder, environment and file system (asked once). The
// data folder of a system-wide install (not the program folder: that is the install's own
// business) is refused when it exists and is not the user's own or may be written by others
// (dataFolderRefusal()).
const Folders& thisProgramFolders();

// Why the existing folder `folder` may not hold this user's files: it belongs to another user,
// or its group or others may write it (anyone who may write it could plant tasks that run
// programs as this user). Empty when it may, or when it does not exist yet.
QString dataFolderRefusal(const QString& folder);

// The real questions: the folder may be written by this user (access(2)), the path exists.
FolderProbe systemFolderProbe();

// Creates the data folder when it is missing, with mode 0700 for each folder it creates (as the
// XDG base directory rules ask). False with the reason (Chinese, naming the folder) in `why`.
bool makeDataFolder(const QString& folder, QString* why);

// The manager's first start: the data folder and an empty task file in it, unless there is one.
// False with the reason in `why`.
bool makeTaskFile(const QString& folder, QString* why);

} // namespace velmora
