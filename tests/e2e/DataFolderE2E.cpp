// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The user's data folder of a system-wide install is the user's alone: one that others may write
// is refused by every program, by name and with the fix, before any file in it is read. Without
// HOME it lies in the home folder that the password database names.

#include "Harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::e2e {
namespace {

TEST(DataFolderE2E, AFolderOthersMayWriteIsRefusedByEveryProgram) {
    ProgramFolder folder;
    folder.copyFromDist("Tikora");
    folder.writeFile("system-install", "installed system-wide\n");
    QTemporaryDir home;
    const QString data = home.filePath("data/velmora");
    ASSERT_TRUE(QDir().mkpath(data));
    const QByteArray tasks = R"(<?xml version="1.0" encoding="UTF-8"?><Data></Data>)";
    {
        QFile file(data + "/Date.xml");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(tasks);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0777), 0);
    MonitorOptions options;
    options.runtimeDir = QString();
    options.extraEnv.insert("HOME", home.path());
    options.extraEnv.insert("XDG_DATA_HOME", home.filePath("data"));
    auto tikora = [&](const QStringList& arguments) {
        MonitorOptions cli = options;
        cli.program = folder.filePath("Tikora");
        cli.arguments = arguments;
        MonitorProcess run(folder, cli);
        const std::optional<int> status = run.waitForExit(10s);
        return std::pair{status.value_or(-1), run.standardError()};
    };
    auto refused = [&](const QString& text) {
        return text.contains(data) && text.contains("chmod go-w");
    };

    const auto [listed, listText] = tikora({"list"});
    EXPECT_EQ(listed, 1) << listText.toStdString();
    EXPECT_TRUE(refused(listText)) << listText.toStdString();
    const auto [added, addText] =
        tikora({"add", "alarm", "--at", "2026-12-15 08:00", "--title", "x", "--ring", "once"});
    EXPECT_EQ(added, 1) << addText.toStdString();
    EXPECT_TRUE(refused(addText)) << addText.toStdString();

    // The monitor says it on the desktop too (no notification daemon is needed to see it).
    NotificationWatch watch;
    ASSERT_TRUE(watch.started());
    MonitorProcess monitor(folder, options);
    EXPECT_EQ(monitor.waitForExit(10s), 1) << monitor.output().toStdString();
    EXPECT_TRUE(refused(monitor.standardError())) << monitor.output().toStdString();
    QByteArray seen;
    EXPECT_TRUE(waitFor(
        [&] {
            seen += watch.read();
            return seen.contains("闹钟监控没有启动") && seen.contains(data.toUtf8());
        },
        3s))
        << seen.toStdString();
    EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"Date.xml"})
        << "nothing read or written there";
    QFile file(data + "/Date.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), tasks);

    // The fix the message names.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0700), 0);
    const auto [fixed, fixedText] = tikora({"list"});
    EXPECT_EQ(fixed, 0) << fixedText.toStdString();
}

// The programs see a password database of the test's own (nss_wrapper), in which this user's home
// is a temporary folder: with HOME unset, the tasks land there, never in "/.local/share".
TEST(DataFolderE2E, WithoutHomeTheFolderComesFromThePasswordDatabase) {
    const QString nssWrapper = QStringLiteral("/usr/lib/x86_64-linux-gnu/libnss_wrapper.so");
    ASSERT_TRUE(QFile::exists(nssWrapper)) << "libnss-wrapper is missing (scripts/install-deps.sh)";
    ProgramFolder folder;
    folder.copyFromDist("Tikora");
    folder.writeFile("system-install", "installed system-wide\n");
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString home = base.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    const struct passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    const QString name = QString::fromLocal8Bit(me->pw_name);
    const auto write = [](const QString& path, const QString& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    };
    write(base.filePath("passwd"), QStringLiteral("%1:x:%2:%3:Velmora:%4:/bin/sh\n")
                                       .arg(name)
                                       .arg(::geteuid())
                                       .arg(::getegid())
                                       .arg(home));
    write(base.filePath("group"), QStringLiteral("%1:x:%2:\n").arg(name).arg(::getegid()));

    MonitorOptions options;
    options.fakeStart.clear(); // nss_wrapper alone is preloaded
    options.extraEnv.insert("LD_PRELOAD", nssWrapper);
    options.extraEnv.insert("NSS_WRAPPER_PASSWD", base.filePath("passwd"));
    options.extraEnv.insert("NSS_WRAPPER_GROUP", base.filePath("group"));
    options.unsetEnv = QStringList{"HOME", "XDG_DATA_HOME"};
    auto tikora = [&](const QStringList& arguments) {
        MonitorOptions cli = options;
        cli.program = folder.filePath("Tikora");
        cli.arguments = arguments;
        MonitorProcess run(folder, cli);
        const std::optional<int> status = run.waitForExit(10s);
        return std::tuple{status.value_or(-1), run.standardOutput(), run.output()};
    };

    const QString title =
        QStringLiteral("无家可归的闹钟 %1").arg(QCoreApplication::applicationPid());
    const auto [added, guid, addText] =
        tikora({"add", "alarm", "--time", "08:00", "--daily", "--title", title, "--ring", "once"});
    ASSERT_EQ(added, 0) << addText.toStdString();
    const QString data = home + "/.local/share/velmora";
    QFile tasks(data + "/Date.xml");
    ASSERT_TRUE(tasks.open(QIODevice::ReadOnly)) << addText.toStdString();
    EXPECT_TRUE(QString::fromUtf8(tasks.readAll()).contains(guid.trimmed()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(data).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    QFile rooted("/.local/share/velmora/Date.xml");
    if (rooted.open(QIODevice::ReadOnly))
        EXPECT_FALSE(QString::fromUtf8(rooted.readAll()).contains(guid.trimmed()));

    const auto [listed, list, listText] = tikora({"list"});
    EXPECT_EQ(listed, 0) << listText.toStdString();
    EXPECT_TRUE(list.contains(title)) << listText.toStdString();

    // The monitor finds the same folder: it starts and stays up instead of refusing it.
    MonitorProcess monitor(folder, options);
    EXPECT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("Velmora电脑闹钟任务监控")); }, 8s))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning()) << monitor.output().toStdString();
}

} // namespace
} // namespace velmora::e2e
