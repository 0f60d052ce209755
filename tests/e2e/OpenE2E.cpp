// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Open tasks on the real monitor: what a file holds decides whether it runs or goes to the
// desktop's handler (a recording stand-in for xdg-open first in PATH).

#include "Harness.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <thread>

namespace velmora::e2e {
namespace {

QString openTask(const QString& guid, const QString& path) {
    return QStringLiteral("<Open><GUID>%1</GUID><Title>打开</Title><Date>46371</Date>"
                          "<Time>0.3333333333333333</Time><Cycle>1</Cycle><State>1</State>"
                          "<Music>%2</Music><SpeakTime>0</SpeakTime></Open>\n")
        .arg(guid, path);
}

// A stand-in for the desktop's handler that records what it gets and finds no program for
// names with "nohandler" in them.
QProcessEnvironment fakeHandler(const ProgramFolder& folder) {
    QDir().mkpath(folder.filePath(QStringLiteral("bin")));
    folder.writeFile(QStringLiteral("bin/xdg-open"),
                     QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"%1\"\n"
                                    "case \"$1\" in *nohandler*) exit 3;; esac\nexit 0\n")
                         .arg(folder.filePath(QStringLiteral("handled.txt"))));
    QFile::setPermissions(folder.filePath(QStringLiteral("bin/xdg-open")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"),
               folder.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
    return env;
}

TEST(OpenE2E, DocumentsOpenInTheirProgramAndOneThatNothingOpensIsKeptAsMissed) {
    ProgramFolder folder;
    const QString document = folder.filePath(QStringLiteral("会议 记录.txt"));
    const QString orphan = folder.filePath(QStringLiteral("data.nohandler"));
    for (const QString& path : {document, orphan}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("eight o'clock\n");
        file.close();
        // As every file on a FAT or SMB mount.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    folder.writeDateXml(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n") +
                        openTask(QStringLiteral("O1"), document) +
                        openTask(QStringLiteral("O2"), orphan) + QStringLiteral("</Data>\n"));
    MonitorOptions options;
    options.extraEnv = fakeHandler(folder);
    MonitorProcess monitor(folder, options);

    const QString title = QStringLiteral("Velmora电脑闹钟任务监控");
    ASSERT_TRUE(waitFor(
        [&] {
            return folder.readFile(QStringLiteral("handled.txt")).value_or("").count('\n') == 2;
        },
        10s))
        << monitor.output().toStdString();
    const QStringList handled =
        folder.readFile(QStringLiteral("handled.txt")).value_or("").split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(handled.contains(QUrl::fromLocalFile(document).toString(QUrl::FullyEncoded)));
    // The one-time task that nothing opened is not done: it is listed with the missed tasks,
    // once, and kept as missed with why.
    const QString missed = QStringLiteral("错过的任务");
    ASSERT_TRUE(waitFor([&] { return findWindows(missed, true).size() == 1; }, 5s));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(findWindows(missed, true).size(), 1u);
    EXPECT_TRUE(findWindows(title, true).empty()); // and no error box besides
    const QString saved = folder.readFile(QStringLiteral("Date.xml")).value_or("");
    const qsizetype second = saved.indexOf(QStringLiteral("<GUID>O2</GUID>"));
    ASSERT_GT(second, 0) << saved.toStdString();
    EXPECT_TRUE(saved.left(second).contains(QStringLiteral("<State>3</State>")))
        << saved.toStdString();
    EXPECT_TRUE(saved.mid(second).contains(QStringLiteral("<State>4</State>")))
        << saved.toStdString();
    EXPECT_TRUE(saved.mid(second).contains(QStringLiteral("桌面没有能打开它的程序")))
        << saved.toStdString();
    EXPECT_TRUE(monitor.isRunning());
}

} // namespace
} // namespace velmora::e2e
