// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Where each user's files lie: beside the programs in a portable install, in the user's XDG data
// folder when the programs were installed system-wide or their folder cannot be written.

#include "core/DataFolder.h"

#include "core/TaskFile.h"
#include "core/TaskRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

struct Case {
    const char* name;
    bool writable;
    bool marker;
    bool dateXml;
    const char* xdgDataHome;
    const char* data; // expected
    bool systemUpdates;
};

const Case Cases[] = {
    // A folder of the user's own: everything beside the programs, updates by the updater.
    {"portable", true, false, true, "", "/opt/vel/", false},
    {"portable before the first task", true, false, false, "/x/data", "/opt/vel/", false},
    // The package's folder: root can write it but must not keep data there.
    {"package, root", true, true, false, "", "/home/u/.local/share/velmora/", true},
    {"package, user", false, true, false, "/x/data", "/x/data/velmora/", true},
    // A Date.xml put beside a system install that can be written keeps its old place.
    {"package with its own Date.xml", true, true, true, "", "/opt/vel/", true},
    // A folder the user cannot write, whatever lies in it.
    {"read-only folder", false, false, true, "", "/home/u/.local/share/velmora/", true},
    {"read-only, XDG_DATA_HOME with slash", false, false, false, "/x/data/", "/x/data/velmora/",
     true},
    // A relative XDG_DATA_HOME is no valid setting.
    {"relative XDG_DATA_HOME", false, true, false, "data", "/home/u/.local/share/velmora/", true},
};

TEST(DataFolderTest, OneRuleForEveryProgram) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        QSet<QString> files;
        if (c.marker)
            files << QStringLiteral("/opt/vel/") + SystemInstallMarker;
        if (c.dateXml)
            files << QStringLiteral("/opt/vel/Date.xml");
        const FolderProbe probe{[&](const QString& folder) {
                                    EXPECT_EQ(folder, QStringLiteral("/opt/vel/"));
                                    return c.writable;
                                },
                                [&](const QString& path) { return files.contains(path); }};
        const Folders folders =
            chooseFolders(QStringLiteral("/opt/vel"),
                          {QString::fromUtf8(c.xdgDataHome), QStringLiteral("/home/u")}, probe);
        EXPECT_EQ(folders.program, QStringLiteral("/opt/vel/"));
        EXPECT_EQ(folders.data.toStdString(), c.data);
        EXPECT_EQ(folders.portable, folders.data == folders.program);
        EXPECT_EQ(folders.systemUpdates, c.systemUpdates);
    }
}

TEST(DataFolderTest, MakesMissingLevelsPrivateAndLeavesAnExistingFolder) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("share/velmora"));
    QString why;
    ASSERT_TRUE(makeDataFolder(data + QLatin1Char('/'), &why)) << why.toStdString();
    for (const QString& level : {dir.filePath(QStringLiteral("share")), data}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(level).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << level.toStdString();
    }
    // Again: nothing to do. A file in its place is no folder.
    EXPECT_TRUE(makeDataFolder(data, &why));
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(makeDataFolder(blocker.fileName() + QStringLiteral("/velmora"), &why));
    EXPECT_TRUE(why.contains(blocker.fileName())) << why.toStdString();
}

// The manager's first start: an empty task file that loads, and an existing one left as it is.
TEST(DataFolderTest, TheManagersFirstStartMakesAnEmptyTaskFileOnce) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("velmora/"));
    QString why;
    ASSERT_TRUE(makeTaskFile(data, &why)) << why.toStdString();
    TaskFile file(data + QStringLiteral("Date.xml"));
    ASSERT_TRUE(file.load()) << file.lastError().toStdString();
    EXPECT_TRUE(readTasks(file).empty());

    QFile existing(data + QStringLiteral("Date.xml"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    const QByteArray text = "<?xml version=\"1.0\"?>\n<Data><Alarm><GUID>A</GUID></Alarm></Data>\n";
    existing.write(text);
    existing.close();
    ASSERT_TRUE(makeTaskFile(data, &why));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), text);
}

// Without a home folder from either place no data folder is guessed (it would be
// "/.local/share/velmora", the same for every user without one).
TEST(DataFolderTest, WithoutAHomeFolderNoDataFolderIsGuessed) {
    const FolderProbe probe{[](const QString&) { return false; },
                            [](const QString&) { return false; }};
    for (const char* home : {"", "relative/home"}) {
        SCOPED_TRACE(home);
        const Folders folders =
            chooseFolders(QStringLiteral("/usr/lib/velmora"), {QString(), home}, probe);
        EXPECT_TRUE(folders.data.isEmpty()) << folders.data.toStdString();
        EXPECT_TRUE(folders.refusal.contains(QStringLiteral("HOME")))
            << folders.refusal.toStdString();
    }
    const Folders withXdg =
        chooseFolders(QStringLiteral("/usr/lib/velmora"), {QStringLiteral("/x/data"), {}}, probe);
    EXPECT_EQ(withXdg.data, QStringLiteral("/x/data/velmora/"));
    EXPECT_TRUE(withXdg.refusal.isEmpty());
}

TEST(DataFolderTest, HomeFromThePasswordDatabaseWhenHomeIsMissing) {
    const struct passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    const QString fromDatabase = QFile::decodeName(entry->pw_dir);
    const bool wasSet = qEnvironmentVariableIsSet("HOME");
    const QByteArray saved = qgetenv("HOME");
    struct Case {
        const char* home; // nullptr: unset
        QString expected;
    } cases[] = {
        {nullptr, fromDatabase},
        {"", fromDatabase},
        {"not/absolute", fromDatabase},
        {"/home/elsewhere", QStringLiteral("/home/elsewhere")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home ? c.home : "unset");
        if (c.home)
            qputenv("HOME", c.home);
        else
            qunsetenv("HOME");
        EXPECT_EQ(userHomeFolder(), c.expected);
    }
    if (wasSet)
        qputenv("HOME", saved);
    else
        qunsetenv("HOME");
}

// A data folder that another user owns or may write could hold tasks that run programs as this
// user: it is refused, by name and with the fix.
TEST(DataFolderTest, AFolderOthersMayWriteOrOwnIsRefused) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("velmora"));
    EXPECT_TRUE(dataFolderRefusal(data).isEmpty()) << "missing: made when needed";
    ASSERT_TRUE(QDir().mkdir(data));
    struct Case {
        mode_t mode;
        bool refused;
    } cases[] = {{0700, false}, {0755, false}, {0775, true},
                 {0777, true},  {0722, true},  {01777, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), c.mode), 0);
        const QString refusal = dataFolderRefusal(data + QLatin1Char('/'));
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << refusal.toStdString();
        if (c.refused) {
            EXPECT_TRUE(refusal.contains(data)) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(QStringLiteral("chmod go-w"))) << refusal.toStdString();
        }
    }
    if (::geteuid() != 0)
        return; // only root can give a folder away
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(data).constData(), 65534, 65534), 0);
    const QString refusal = dataFolderRefusal(data);
    EXPECT_TRUE(refusal.contains(data)) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("chown"))) << refusal.toStdString();
}

} // namespace
