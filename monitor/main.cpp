// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/DataFolder.h"
#include "core/UpdateInstall.h"
#include "monitor/ErrorHandler.h"
#include "monitor/MainForm.h"
#include "platform/BusEndpoint.h"
#include "platform/DesktopNotification.h"
#include "platform/Error.h"
#include "platform/Launcher.h"
#include "platform/ProgramFolder.h"
#include "platform/QtTexts.h"
#include "platform/SessionBus.h"
#include "platform/SessionPlatform.h"
#include "platform/SingleInstance.h"
#include "platform/X11Windows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

// The manager's window in front, started when it is not open.
void openManager(const QString& programFolder) {
    if (velmora::x11::activateWindowsTitled(velmora::TForm1::ManagerWindowTitle) == 0)
        velmora::startDetached(programFolder + QStringLiteral("Tikora"));
}

// A data folder that others may write could hold their tasks: none of it is read. No alarm rings
// while the monitor is not running: said on the desktop too, where the user sees it after
// logging in.
int refuseDataFolder(int& argc, char** argv, const velmora::Folders& folders) {
    using namespace velmora;
    std::fprintf(stderr, "TikoraJk：%s\n", qPrintable(folders.refusal));
    QCoreApplication app(argc, argv);
    showDesktopNotificationBeforeExit(TForm1::TrayHint, QStringLiteral("闹钟监控没有启动"),
                                      folders.refusal);
    return 1;
}

// There is no task file to watch: the user is told to make one with the manager.
int tellNoTaskFile(int& argc, char** argv, const velmora::Folders& folders,
                   const QString& taskFile) {
    using namespace velmora;
    std::fprintf(stderr,
                 "TikoraJk：没有找到任务文件 %s，监控程序结束。请先运行 Tikora 新建任务"
                 "（它会建立这个文件），再启动 TikoraJk。\n",
                 qPrintable(taskFile));
    // Started from the menu, standard error is read by nobody: the desktop tells the user, and
    // offers to open the manager, waiting a while for the answer.
    QCoreApplication app(argc, argv);
    constexpr int OfferMs = 10 * 60 * 1000;
    const QString manager = folders.program + QStringLiteral("Tikora");
    showDesktopNotificationWithAction(
        TForm1::TrayHint, QStringLiteral("还没有任务"),
        QStringLiteral("没有找到任务文件 %1。请从应用程序菜单打开“Velmora电脑闹钟 任务管理”"
                       "（Tikora）新建任务，它会建立这个文件；然后再启动闹钟监控。")
            .arg(taskFile),
        QStringLiteral("打开管理器"),
        [&] {
            if (!startDetached(manager))
                std::fprintf(stderr, "TikoraJk：无法启动 %s\n", qPrintable(manager));
        },
        OfferMs);
    return 0;
}

// An update's install that a crash or kill cut short is finished or undone before anything runs
// from the program folder (one look at the folder when there is none). The package manager
// installs a system-wide copy: no updater works there.
velmora::install::Recovery recoverInstall(const velmora::Folders& folders) {
    using namespace velmora;
    install::Recovery recovery;
    if (!folders.systemUpdates) {
        recovery = install::recoverIfInterrupted(folders.program);
        if (recovery.outcome != install::Recovery::Outcome::Nothing)
            std::fprintf(stderr, "TikoraJk: %s\n", qPrintable(recovery.text));
    }
    return recovery;
}

// Without a lock file the session-bus name guards the single instance: false when another
// monitor owns it, and a start that finds it so ends like any second instance. Only with neither
// does the monitor run unguarded.
bool claimBusName(const velmora::SingleInstance& guard) {
    using namespace velmora;
    QString why;
    switch (BusEndpoint::claimName(&why)) {
    case BusEndpoint::NameClaim::OwnedElsewhere:
        return false;
    case BusEndpoint::NameClaim::NoBus:
        std::fprintf(stderr,
                     "TikoraJk：无法防止重复运行：锁文件 %s 不能使用，会话总线也不可用（%s）\n",
                     qPrintable(guard.lockPath()), qPrintable(why));
        break;
    case BusEndpoint::NameClaim::Claimed:
        break;
    }
    return true;
}

// What the user must look at (a journal refused, files that could not be put back, what the
// desktop does not allow the widgets) is said on the desktop too, once the event loop runs.
void tellOnceRunning(const velmora::install::Recovery& recovery, const QString& platformNote) {
    using namespace velmora;
    if (recovery.outcome == install::Recovery::Outcome::Failed ||
        recovery.outcome == install::Recovery::Outcome::SetAside)
        QTimer::singleShot(0, [text = recovery.text] {
            showDesktopNotification(TForm1::TrayHint, QStringLiteral("升级文件需要查看"), text);
        });
    if (!platformNote.isEmpty())
        QTimer::singleShot(0, [note = platformNote] {
            showDesktopNotification(TForm1::TrayHint, QStringLiteral("桌面组件功能受限"), note);
        });
}

} // namespace

int main(int argc, char** argv) {
    using namespace velmora;
    // Never a session bus of the monitor's own, which the manager could not reach.
    preventSessionBusAutolaunch();

    // The user's files: beside the programs in a portable install, else in the user's own data
    // folder.
    const Folders& folders = thisProgramFolders();
    if (!folders.refusal.isEmpty())
        return refuseDataFolder(argc, argv, folders);

    // Without a task file there is nothing to watch: end at once, before the single-instance
    // lock or any connection to the display is made, touching no file (the main window checks
    // again when it is created).
    const QString taskFile = folders.data + QStringLiteral("Date.xml");
    if (!QFileInfo::exists(taskFile))
        return tellNoTaskFile(argc, argv, folders, taskFile);

    // One monitor per user: a second start opens the manager, which is what a user who starts
    // the monitor again is after (the monitor itself has no window to show).
    const SingleInstance guard(ApplicationTitle, folders.data);
    if (!guard.acquired()) {
        openManager(folders.program);
        return 0;
    }

    const install::Recovery recovery = recoverInstall(folders);

    // X11 (also under XWayland) keeps the desktop widgets where they were and lets them shake;
    // a Wayland session without XWayland runs natively and says what it does not allow.
    const PlatformChoice platform = choosePlatform(SessionEnvironment::current());
    if (!platform.platform.isEmpty())
        setenv("QT_QPA_PLATFORM", qPrintable(platform.platform), 1);

    MonitorApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TikoraJk"));
    QApplication::setQuitOnLastWindowClosed(false);
    installQtChineseTexts();

    if (guard.unavailable() && !claimBusName(guard)) {
        openManager(folders.program);
        return 0;
    }
    tellOnceRunning(recovery, platform.note);

    TForm1 form(SystemClock::instance(), folders.data);
    form.setFolders(folders);
    try {
        if (!form.FormCreate())
            return 0;
    } catch (const Error& error) {
        // The start-up sequence stops at the step that failed; the monitor runs on and the user
        // is told what went wrong.
        showError(error.text());
    }
    return app.exec();
}
