// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/DataFolder.h"
#include "core/UpdateInstall.h"
#include "platform/ProgramFolder.h"
#include "platform/QtTexts.h"
#include "platform/SessionBus.h"
#include "platform/SingleInstance.h"
#include "platform/StyleSheet.h"
#include "updater/Unit1.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    using namespace velmora;
    using update::TForm1;
    // Qt's own parts (accessibility, the tray) ask the session bus: never one of the updater's
    // own.
    preventSessionBusAutolaunch();

    // A system-wide install (the package) is updated by the system's package manager, and a
    // folder this user cannot write is not the updater's to change: it refuses before it makes
    // or changes any file.
    const Folders& folders = thisProgramFolders();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool refuse = folders.systemUpdates;
    if (refuse) {
        std::fprintf(stderr, "Update：%s\n",
                     qPrintable(TForm1::systemInstallText(folders.program)));
        if (update::isAutomatic(arguments))
            return 1;
    }

    if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Update"));
    QApplication::setQuitOnLastWindowClosed(false);
    installQtChineseTexts();
    applyStyleSheet();
    if (refuse) {
        TForm1::tellSystemInstall(folders.program);
        return 1;
    }

    // One updater at a time: a second one would share the staging folder.
    const SingleInstance guard(TForm1::Title, folders.data);

    // Updaters with different runtime folders meet at the program folder's lock: only one at a
    // time stages, installs or finishes a cut-short install there. A program that looks at the
    // folder at its start holds the lock for a moment only.
    const install::UpdaterLock folderLock(folders.program, std::chrono::seconds(2));
    if (!guard.acquired() || !folderLock.acquired()) {
        TForm1::tellAnotherUpdaterRuns(app.arguments().mid(1));
        return 0;
    }

    TForm1 form(folders.program);
    form.FormCreate(app.arguments().mid(1));
    return app.exec();
}
