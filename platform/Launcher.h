#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// Starts a program detached, without a shell, in `workingDirectory` (the program's own folder
// when empty). Returns whether it started; callers that only fire and forget ignore it.
bool startDetached(const QString& program, const QStringList& arguments = {},
                   const QString& workingDirectory = {});

// Opens a document, folder or web address with the desktop's default handler; an executable
// file is started directly. Never through a shell command line.
bool openWithDefaultHandler(const QString& target);

} // namespace velmora
