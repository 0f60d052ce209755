// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The user's data folder of a system-wide install is the user's alone: one that others may write
// is refused by every program, by name and with the fix, before any file in it is read.

#include "Harness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <sys/stat.h>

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

} // namespace
} // namespace velmora::e2e
