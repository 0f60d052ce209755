#include "platform/Launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace velmora {

bool startDetached(const QString& program, const QStringList& arguments,
                   const QString& workingDirectory) {
    const QString folder =
        workingDirectory.isEmpty() ? QFileInfo(program).absolutePath() : workingDirectory;
    return QProcess::startDetached(program, arguments, folder);
}

bool openWithDefaultHandler(const QString& target) {
    if (target.isEmpty())
        return false;
    const QFileInfo file(target);
    if (file.exists()) {
        if (file.isFile() && file.isExecutable())
            return startDetached(file.absoluteFilePath());
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
    }
    const QUrl url = QUrl::fromUserInput(target);
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace velmora
