#include "core/DataFolder.h"

#include "core/TaskStore.h"
#include "platform/Error.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

Folders chooseFolders(const QString& programFolder, const FolderEnvironment& environment,
                      const FolderProbe& probe) {
    Folders folders;
    folders.program = withSlash(programFolder);
    const bool writable = probe.writable(folders.program);
    const bool systemInstall = probe.exists(folders.program + SystemInstallMarker);
    folders.systemUpdates = systemInstall || !writable;
    folders.portable =
        writable && (!systemInstall || probe.exists(folders.program + QStringLiteral("Date.xml")));
    if (folders.portable) {
        folders.data = folders.program;
        return folders;
    }
    // A relative $XDG_DATA_HOME is invalid and ignored.
    const QString base = QDir::isAbsolutePath(environment.xdgDataHome)
                             ? environment.xdgDataHome
                             : withSlash(environment.home) + QStringLiteral(".local/share");
    folders.data = QDir::cleanPath(base + QStringLiteral("/velmora")) + QLatin1Char('/');
    return folders;
}

FolderProbe systemFolderProbe() {
    return {[](const QString& folder) {
                return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
            },
            [](const QString& path) { return QFileInfo::exists(path); }};
}

const Folders& thisProgramFolders() {
    static const Folders folders =
        chooseFolders(programFolder(), {qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath()},
                      systemFolderProbe());
    return folders;
}

bool makeDataFolder(const QString& folder, QString* why) {
    const QString path = QDir::cleanPath(folder);
    if (QFileInfo(path).isDir())
        return true;
    // Each missing level from the top down, private to the user.
    QStringList missing;
    for (QString level = path; !level.isEmpty() && !QFileInfo::exists(level);
         level = QFileInfo(level).path()) {
        missing.prepend(level);
        if (level == QFileInfo(level).path())
            break;
    }
    for (const QString& level : missing) {
        if (::mkdir(QFile::encodeName(level).constData(), 0700) != 0 && errno != EEXIST) {
            if (why)
                *why = QStringLiteral("无法创建数据文件夹 %1：%2")
                           .arg(level, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    if (!QFileInfo(path).isDir()) {
        if (why)
            *why = QStringLiteral("无法创建数据文件夹 %1：同名的文件已存在").arg(path);
        return false;
    }
    return true;
}

bool makeTaskFile(const QString& folder, QString* why) {
    if (!makeDataFolder(folder, why))
        return false;
    const QString path = QDir::cleanPath(folder) + QStringLiteral("/Date.xml");
    if (QFileInfo::exists(path))
        return true;
    try {
        // Made through the one write path: under the lock, written whole.
        changeTaskFile(path, true, [](TaskFile&) {});
    } catch (const Error& error) {
        if (why)
            *why = error.text();
        return false;
    }
    return true;
}

} // namespace velmora
