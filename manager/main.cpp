// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Tikora: the manager. Without a command it opens its window; with one, its command line
// creates, lists and changes the monitor's tasks and settings.

#include "core/DataFolder.h"
#include "manager/CommandLine.h"
#include "manager/ManagerWindow.h"
#include "manager/TaskDialog.h"
#include "platform/Clock.h"
#include "platform/MonitorBus.h"
#include "platform/ProgramFolder.h"
#include "platform/QtTexts.h"
#include "platform/SessionBus.h"
#include "platform/StyleSheet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>

namespace {

// The window, on the user's files or on those of `folder` when one is given.
int runWindow(int argc, char* argv[], const std::optional<QString>& folder) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tikora"));
    velmora::installQtChineseTexts();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tikora.png")));
    velmora::applyStyleSheet();
    // The manager owns the task file: a first start makes an empty one in the user's data folder,
    // where the monitor then finds it.
    const velmora::Folders& folders = velmora::thisProgramFolders();
    QString data = folders.data;
    if (folder) {
        const QFileInfo dir(*folder);
        if (!dir.isDir()) {
            // Typed on a command line: said where it was typed, as the commands say theirs.
            std::fprintf(stderr, "Tikora: --folder: %s 不是文件夹\n", qPrintable(*folder));
            return 2;
        }
        data = dir.absoluteFilePath() + QLatin1Char('/');
    } else if (!folders.refusal.isEmpty()) {
        std::fprintf(stderr, "Tikora：%s\n", qPrintable(folders.refusal));
        QMessageBox::critical(nullptr, QStringLiteral("Velmora电脑闹钟"), folders.refusal);
        return 1;
    }
    QString why;
    if (!velmora::makeTaskFile(data, &why))
        std::fprintf(stderr, "Tikora: %s\n", qPrintable(why));
    // Each task dialog looks at what this machine and this install need for waking it.
    velmora::WakeCheckPlaces wake;
    wake.helper = folders.program + QStringLiteral("velmora-wakealarm");
    velmora::TaskDialog::wakeCheckPlaces() = wake;
    velmora::ManagerWindow window(data, velmora::SystemClock::instance(), nullptr, folders.program);
    window.show();
    const int status = app.exec();
    // A change made just before the window closed still reaches the monitor.
    velmora::finishMonitorNotifications();
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    // Never a session bus of the manager's own, where the monitor could not be told anything.
    velmora::preventSessionBusAutolaunch();
    if (argc <= 1)
        return runWindow(argc, argv, std::nullopt);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<QString> folder = velmora::windowFolderArgument(arguments))
        return runWindow(argc, argv, folder);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status =
        velmora::runCommandLine(app.arguments().mid(1), out, err, velmora::SystemClock::instance());
    out.flush();
    err.flush();
    return status;
}
