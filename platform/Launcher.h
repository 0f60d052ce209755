// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace velmora {

// Starts a program detached, without a shell, in `workingDirectory` (the program's own folder
// when empty). Returns whether it started; callers that only fire and forget ignore it.
bool startDetached(const QString& program, const QStringList& arguments = {},
                   const QString& workingDirectory = {});

// What a target to open is, decided by what a file holds rather than by its permission bits
// (every file on FAT, NTFS, exFAT and SMB mounts carries the executable bit).
enum class OpenKind {
    Program,  // an ELF executable or a script with a "#!" line, that the user may run
    Document, // any other file, and a folder: for the desktop's default handler
    Address,  // not a path that exists: a web or other address for the desktop's handler
    Missing,  // empty, or a path (absolute, or starting with "~" or ".") that does not exist
};
OpenKind openKindOf(const QString& target);

// Opens a document, folder or web address with the desktop's default handler; a program (by
// content, see OpenKind) is started directly. Never through a shell command line. Returns
// whether a handler or the program was started.
bool openWithDefaultHandler(const QString& target);

// Opens what the user asked to open, like openWithDefaultHandler, and tells `failed` once,
// through the event loop, when nothing could open it: a missing file, a program that does not
// start, no handler, or a handler that reports failure. `failed` gets the message (Chinese)
// and is dropped with `context`.
void openTarget(const QString& target, QObject* context,
                std::function<void(const QString& message)> failed);

} // namespace velmora
