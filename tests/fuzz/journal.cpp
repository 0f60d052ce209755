// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The install journal is read at every start of the monitor and the updater: whatever it says,
// recovering from it never touches the user's data files, nor anything outside the program
// folder, reached by a path or through a link inside the folder.
// Input: the journal's text.

#include "FuzzSupport.h"
#include "core/UpdateInstall.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

using namespace velmora;

namespace {

const char* const UserFiles[] = {"Date.xml", "Config.ini", "Log.ini"};

// Every file and link below a folder with its content or where the link leads.
QMap<QString, QByteArray> contents(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        files[entry.filePath()] = entry.isSymLink() ? "-> " + entry.symLinkTarget().toUtf8()
                                  : entry.isDir()   ? QByteArray("/")
                                                    : fuzz::readFile(entry.filePath());
    }
    return files;
}

QString listing(const QMap<QString, QByteArray>& files) {
    QString text;
    for (auto it = files.begin(); it != files.end(); ++it)
        text += it.key() + u' ' + QString::number(it.value().size()) + u'\n';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString root = fuzz::scratchFolder();
    const QString folder = root + QStringLiteral("/program/");
    const QString outside = root + QStringLiteral("/outside");
    QDir().mkpath(folder + QStringLiteral("voice"));
    QDir().mkpath(outside + QStringLiteral("/sub"));
    for (const char* name : UserFiles)
        fuzz::writeFile(folder + QLatin1String(name), QByteArray("user data of ") + name);
    fuzz::writeFile(folder + QStringLiteral("update.ini"), "[Tikora_exe]\nVerDate=2026-11-01\n");
    fuzz::writeFile(folder + QStringLiteral("TikoraJk"), "old program");
    fuzz::writeFile(folder + QStringLiteral("voice/a.wav"), "old clip");
    fuzz::writeFile(outside + QStringLiteral("/keep.txt"), "outside");
    fuzz::writeFile(outside + QStringLiteral("/sub/deep.txt"), "outside, deeper");
    QFile::link(outside, folder + QStringLiteral("docs"));
    QFile::link(outside + QStringLiteral("/keep.txt"), folder + QStringLiteral("keep.lnk"));

    // What an install cut short leaves: staged files, an old copy, and the journal.
    const QString staging = install::stagingPath(folder);
    QDir().mkpath(staging);
    QFile::setPermissions(staging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    fuzz::writeFile(install::stagedFilePath(folder, 0), "new program");
    fuzz::writeFile(install::stagedFilePath(folder, 1), "new clip");
    fuzz::writeFile(staging + QStringLiteral("/old-2"), "planted");
    fuzz::writeFile(staging + QStringLiteral("/journal"), fuzz::bytes(data, size));

    const QMap<QString, QByteArray> outsideBefore = contents(outside);
    QMap<QString, QByteArray> userBefore;
    for (const char* name : UserFiles)
        userBefore[QLatin1String(name)] = fuzz::readFile(folder + QLatin1String(name));

    install::recoverInterruptedInstall(folder);

    for (const char* name : UserFiles) {
        const QFileInfo file(folder + QLatin1String(name));
        FUZZ_CHECK(file.isFile() && !file.isSymLink() &&
                       fuzz::readFile(file.filePath()) == userBefore[QLatin1String(name)],
                   QStringLiteral("%1 changed by the journal:\n%2")
                       .arg(name, QString::fromUtf8(fuzz::bytes(data, size))));
    }
    const QMap<QString, QByteArray> outsideAfter = contents(outside);
    FUZZ_CHECK(outsideAfter == outsideBefore,
               listing(outsideBefore) + QStringLiteral("--\n") + listing(outsideAfter));
    const QStringList beside =
        QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    FUZZ_CHECK(beside == QStringList({QStringLiteral("outside"), QStringLiteral("program")}),
               beside.join(u' '));
    return 0;
}
