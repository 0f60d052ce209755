// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The manager's window beside the running monitor on one fake clock: an alarm typed into the
// task dialog with the keyboard rings at its second, and the window closes when asked by title.

#include "Harness.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <sys/types.h>

namespace velmora::e2e {
namespace {

const QDateTime MonitorStart(QDate(2026, 12, 15), QTime(7, 59, 40));

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// `Tikora --folder DIR` alone opens the window on the files of DIR (whose first start makes the
// task file there); a folder that is not there is named, and nothing opens.
TEST(ManagerWindowE2E, TheFolderOptionAloneOpensTheWindowOnThatFolder) {
    ProgramFolder folder;
    folder.copyFromDist(QStringLiteral("Tikora"));
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    MonitorOptions options;
    options.program = folder.filePath(QStringLiteral("Tikora"));
    options.arguments = {QStringLiteral("--folder"), other.path()};
    {
        MonitorProcess manager(folder, options);
        EXPECT_TRUE(
            waitFor([] { return windowTitleExists(QStringLiteral("Velmora电脑闹钟"), true); }, 20s))
            << manager.output().toStdString();
        EXPECT_TRUE(QFile::exists(other.filePath(QStringLiteral("Date.xml"))));
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Date.xml"))));
    }
    options.arguments = {QStringLiteral("--folder=") + other.filePath(QStringLiteral("nowhere"))};
    MonitorProcess missing(folder, options);
    const std::optional<int> status = missing.waitForExit(8s);
    ASSERT_TRUE(status.has_value()) << missing.output().toStdString();
    EXPECT_EQ(*status, 2);
    EXPECT_TRUE(missing.standardError().contains(other.filePath(QStringLiteral("nowhere")) +
                                                 QStringLiteral(" 不是文件夹")))
        << missing.output().toStdString();
}

TEST(ManagerWindowE2E, AnAlarmTypedIntoTheWindowRingsAtItsSecondAndTheWindowClosesByTitle) {
    auto desktop = DesktopHelper::startWindowManager();
    ProgramFolder folder;
    folder.copyFromDist(QStringLiteral("Tikora"));
    folder.writeDateXml(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n</Data>\n"));
    QElapsedTimer started;
    started.start();
    const auto monitorNow = [&] { return MonitorStart.addMSecs(started.elapsed()); };
    MonitorOptions monitorOptions;
    monitorOptions.fakeStart = MonitorStart.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    MonitorProcess monitor(folder, monitorOptions);
    ASSERT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("Velmora电脑闹钟任务监控")); }, 8s));

    MonitorOptions managerOptions;
    managerOptions.program = folder.filePath(QStringLiteral("Tikora"));
    managerOptions.fakeStart = monitorNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    MonitorProcess manager(folder, managerOptions);
    const QString title = QStringLiteral("Velmora电脑闹钟");
    ASSERT_TRUE(waitFor([&] { return windowTitleExists(title, true); }, 8s))
        << manager.output().toStdString();
    const WindowId window = findWindows(title, true).front();
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(window)}));

    // Ctrl+N, the time by Alt+M, the title by Alt+B, Enter saves.
    ASSERT_TRUE(xdotool({"key", "ctrl+n"}));
    ASSERT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("新建任务"), true); }, 5s))
        << manager.output().toStdString();
    ASSERT_TRUE(xdotool({"key", "alt+m"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "080000"}));
    ASSERT_TRUE(xdotool({"key", "alt+b"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "Window alarm"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitFor([] { return !windowTitleExists(QStringLiteral("新建任务"), true); }, 5s))
        << "the dialog did not save";
    const QString saved = folder.readFile(QStringLiteral("Date.xml")).value_or(QString());
    ASSERT_TRUE(saved.contains(QStringLiteral("<Title>Window alarm</Title>")))
        << saved.toStdString();
    ASSERT_LT(monitorNow(), MonitorStart.addSecs(19)) << "the machine is too slow for this test";

    ASSERT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("Window alarm"), true); }, 30s, 10ms))
        << monitor.output().toStdString();
    const QDateTime rang = monitorNow();
    EXPECT_GE(rang, MonitorStart.addSecs(20).addMSecs(-300)) << "rang before its second";
    EXPECT_LT(rang, MonitorStart.addSecs(22)) << "rang late";

    // Closed by title as the monitor and the updater close it: the manager ends, also with a
    // task dialog open.
    // (The ringing alarm window may take the focus back: activate and press until it opens.)
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        xdotool({"windowactivate", "--sync", QString::number(window)});
        xdotool({"key", "ctrl+n"});
        opened = waitFor([] { return windowTitleExists(QStringLiteral("新建任务"), true); }, 2s);
    }
    ASSERT_TRUE(opened) << manager.output().toStdString();
    for (WindowId w : findWindows(title))
        closeWindow(w);
    EXPECT_EQ(manager.waitForExit(5s), std::optional<int>(0)) << manager.output().toStdString();
    EXPECT_TRUE(monitor.isRunning());
}

TEST(ManagerWindowE2E, TheWindowStartsTheMonitorWhenItIsNotRunning) {
    auto desktop = DesktopHelper::startWindowManager();
    ProgramFolder folder;
    folder.copyFromDist(QStringLiteral("Tikora"));
    folder.writeDateXml(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n</Data>\n"));
    MonitorOptions options;
    options.program = folder.filePath(QStringLiteral("Tikora"));
    MonitorProcess manager(folder, options);
    const QString title = QStringLiteral("Velmora电脑闹钟");
    ASSERT_TRUE(waitFor([&] { return windowTitleExists(title, true); }, 8s))
        << manager.output().toStdString();
    ASSERT_FALSE(busNameOwnerPid());
    // Whatever happens below, the monitor that the window starts does not outlive the test.
    struct StopStartedMonitor {
        ~StopStartedMonitor() {
            if (const std::optional<qint64> pid = busNameOwnerPid())
                ::kill(pid_t(*pid), SIGKILL);
        }
    } stopStartedMonitor;
    ASSERT_TRUE(
        xdotool({"windowactivate", "--sync", QString::number(findWindows(title, true).front())}));
    ASSERT_TRUE(xdotool({"key", "alt+j"}));
    EXPECT_TRUE(waitFor([] { return busNameOwnerPid().has_value(); }, 10s))
        << manager.output().toStdString();
    EXPECT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("Velmora电脑闹钟任务监控")); }, 5s));
    // The monitor the window started ends through its own bus call.
    EXPECT_TRUE(busCall(QStringLiteral("Close")));
    EXPECT_TRUE(waitFor([] { return !busNameOwnerPid().has_value(); }, 5s));
}

} // namespace
} // namespace velmora::e2e
