// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/DataFolder.h"

#include "core/TaskStore.h"
#include "platform/Error.h"
#include "platform/ProgramFolder.h"
#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// Decides in which folder the user's files live, and creates that folder and its task file on
// request. chooseFolders() is the bare rule: it learns about the file system through the
// FolderProbe alone. thisProgramFolders() runs that rule once with the real environment and, for a
// folder outside the program's own, adds the owner and mode check of dataFolderRefusal(). Callers
// look at `refusal` before they use `data`; makeTaskFile() then goes through makeDataFolder()
// before it writes.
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
    // A writable system-wide install that holds Date.xml is portable and still has systemUpdates
    // set, so portable does not mean that the updater may act.
    folders.systemUpdates = systemInstall || !writable;
    folders.portable =
        writable && (!systemInstall || probe.exists(folders.program + QStringLiteral("Date.xml")));
    if (folders.portable) {
        folders.data = folders.program;
        return folders;
    }
    // A relative $XDG_DATA_HOME is invalid and ignored.
    if (!QDir::isAbsolutePath(environment.xdgDataHome) && !QDir::isAbsolutePath(environment.home)) {
        // `data` stays empty on this path, so the refusal must be checked before any path is built
        // from it.
        folders.refusal = QStringLiteral(
            "找不到当前用户的主文件夹（没有设置 HOME，密码数据库中也没有这个用户），不知道把任务"
            "和设置存在哪里。请设置 HOME 或 XDG_DATA_HOME 为你自己的文件夹后再启动。");
        return folders;
    }
    const QString base = QDir::isAbsolutePath(environment.xdgDataHome)
                             ? environment.xdgDataHome
                             : withSlash(environment.home) + QStringLiteral(".local/share");
    // cleanPath() drops a trailing slash, so the "/" is added after it: a base of "/x/" becomes
    // "/x//velmora", then "/x/velmora/".
    folders.data = QDir::cleanPath(base + QStringLiteral("/velmora")) + QLatin1Char('/');
    return folders;
}

QString userHomeFolder() {
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return home;
    const struct passwd* entry = ::getpwuid(::geteuid());
    if (entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return QFile::decodeName(entry->pw_dir);
    return {};
}

QString dataFolderRefusal(const QString& folder) {
    const QString shown = QDir::cleanPath(folder);
    struct stat info {};
    // stat() follows symbolic links, so the owner and mode judged below are those of the folder a
    // link leads to.
    if (::stat(QFile::encodeName(shown).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {}; // made when first needed, or refused then
    if (info.st_uid != ::geteuid()) {
        const struct passwd* owner = ::getpwuid(info.st_uid);
        // The name is copied out before the next getpwuid() call, which may overwrite the record
        // `owner` points to.
        const QString ownerName =
            owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(info.st_uid);
        const struct passwd* me = ::getpwuid(::geteuid());
        const QString myName =
            me ? QString::fromLocal8Bit(me->pw_name) : QString::number(::geteuid());
        return QStringLiteral("数据文件夹 %1 属于用户 %2，不是当前用户的，为安全起见不使用它。"
                              "请把它移走（程序会新建一个只属于你的），或在确认其中的文件可信后"
                              "执行：sudo chown -R %3 '%1'")
            .arg(shown, ownerName, myName);
    }
    // One write bit for group or others is enough: mode 0775 is refused and shown as "0775", while
    // 0755 passes.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("数据文件夹 %1 可被其他用户写入（权限 %2），为安全起见不使用它。"
                              "请在确认其中的文件可信后执行：chmod go-w '%1'")
            .arg(shown, QString::number(info.st_mode & 07777, 8).rightJustified(4, u'0'));
    return {};
}

FolderProbe systemFolderProbe() {
    // Creating a file in a folder takes both write and search permission, hence the two flags.
    return {[](const QString& folder) {
                return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
            },
            [](const QString& path) { return QFileInfo::exists(path); }};
}

const Folders& thisProgramFolders() {
    // The static is initialised once, even with several threads calling, so later changes to the
    // environment or the folders are not noticed until the next start.
    static const Folders folders = [] {
        Folders chosen = chooseFolders(programFolder(),
                                       {qEnvironmentVariable("XDG_DATA_HOME"), userHomeFolder()},
                                       systemFolderProbe());
        // An earlier refusal is kept: it comes with an empty `data`, which leaves no folder to
        // examine.
        if (!chosen.portable && chosen.refusal.isEmpty())
            chosen.refusal = dataFolderRefusal(chosen.data);
        return chosen;
    }();
    return folders;
}

bool makeDataFolder(const QString& folder, QString* why) {
    const QString path = QDir::cleanPath(folder);
    if (QFileInfo(path).isDir())
        return true;
    // Each missing level from the top down, private to the user.
    QStringList missing;
    // Walks up from the full path to the first level that exists, prepending so that parents come
    // first. With only /home/u present, the list becomes .local, .local/share,
    // .local/share/velmora below it. The break stops at a path that is its own parent.
    for (QString level = path; !level.isEmpty() && !QFileInfo::exists(level);
         level = QFileInfo(level).path()) {
        missing.prepend(level);
        if (level == QFileInfo(level).path())
            break;
    }
    for (const QString& level : missing) {
        // EEXIST is accepted because another process may have created the same level since the
        // walk above.
        if (::mkdir(QFile::encodeName(level).constData(), 0700) != 0 && errno != EEXIST) {
            if (why)
                *why =
                    QStringLiteral("无法创建数据文件夹 %1：%2").arg(level, systemErrorText(errno));
            return false;
        }
    }
    // EEXIST is also what mkdir() reports when a plain file has the name, so success is decided by
    // looking at the final path again.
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
    // An existing file is left as it is, whatever it holds.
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
