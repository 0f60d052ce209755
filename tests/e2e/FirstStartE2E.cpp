// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A new user's first start of the monitor: one notice that says where it runs, how the first
// alarm is added and which hotkeys it took, whose choice (on a real notification daemon) opens
// the manager; a second start that opens the manager; a tray icon hidden by its hotkey that says
// once how it comes back. The manager is a recording stand-in script in the program folder.

#include "Harness.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace velmora::e2e {
namespace {

const QString kEmptyTasks = R"(<?xml version="1.0" encoding="UTF-8"?><Data></Data>)";
const QString kWelcome = QStringLiteral("Velmora电脑闹钟已开始运行");
const QString kTrayHidden = QStringLiteral("托盘图标已隐藏");

// A stand-in manager beside the monitor: each start adds a line to "manager-starts".
void writeStandInManager(const ProgramFolder& folder) {
    folder.writeFile("Tikora", "#!/bin/sh\necho started >> \"$(dirname \"$0\")/manager-starts\"\n");
    QFile::setPermissions(folder.filePath("Tikora"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int managerStarts(const ProgramFolder& folder) {
    const std::optional<QString> text = folder.readFile("manager-starts");
    return text ? int(text->count(QLatin1Char('\n'))) : 0;
}

bool pressKeys(const char* keys) {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), QString::fromLatin1(keys)}) == 0;
}

// Lets time pass while the watches take in what arrives (they read in the event loop).
void settle(std::chrono::milliseconds time) {
    waitFor([] { return false; }, time);
}

bool trayIconShown() {
    return windowTitleExists(QStringLiteral("TikoraJk"), true);
}

TEST(FirstStartE2E, TheFirstStartSpeaksOnceAndNamesTheHotkeysItTook) {
    NotificationWatch notifications;
    ASSERT_TRUE(notifications.started());
    auto tray = DesktopHelper::startTray();
    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    {
        MonitorProcess monitor(folder);
        EXPECT_TRUE(waitFor([&] { return notifications.count(kWelcome) == 1; }, 10s))
            << notifications.seen().toStdString() << monitor.output().toStdString();
        const QString seen = notifications.seen();
        EXPECT_TRUE(seen.contains(QStringLiteral("系统托盘"))) << seen.toStdString();
        EXPECT_TRUE(seen.contains(QStringLiteral("Ctrl+F5 语音报时"))) << seen.toStdString();
        EXPECT_TRUE(seen.contains(QStringLiteral("Ctrl+F3 隐藏或显示托盘图标")))
            << seen.toStdString();
        EXPECT_TRUE(seen.contains(QStringLiteral("打开任务管理"))) << seen.toStdString();
        monitor.stop();
    }
    // It has run here now: the next start says nothing.
    MonitorProcess again(folder);
    ASSERT_TRUE(waitFor(trayIconShown, 5s)) << again.output().toStdString();
    settle(1500ms);
    EXPECT_EQ(notifications.count(kWelcome), 1) << notifications.seen().toStdString();
}

// dunst, a notification daemon of Debian's, shows the notice; its default action (a click on
// the notification) reaches the monitor, which starts the manager.
TEST(FirstStartE2E, ClickingTheNoticeOnARealNotificationDaemonOpensTheManager) {
    auto tray = DesktopHelper::startTray(); // else the missing tray is a notice of its own
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QFile rc(config.filePath("dunstrc"));
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    rc.write("[global]\n");
    rc.close();
    auto daemon = DesktopHelper::startProgram(QStringLiteral("dunst"),
                                              {QStringLiteral("-config"), rc.fileName()});
    const auto dunstctl = [](const QStringList& arguments) {
        QProcess p;
        p.start(QStringLiteral("dunstctl"), arguments);
        p.waitForFinished(5000);
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
                   ? std::optional(QString::fromUtf8(p.readAllStandardOutput()).trimmed())
                   : std::nullopt;
    };
    ASSERT_TRUE(waitFor([&] { return dunstctl({QStringLiteral("is-paused")}).has_value(); }, 10s))
        << "dunst did not come up on the test's bus";

    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    writeStandInManager(folder);
    MonitorProcess monitor(folder);
    ASSERT_TRUE(waitFor(
        [&] {
            return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}) ==
                   QStringLiteral("1");
        },
        10s))
        << monitor.output().toStdString();
    EXPECT_EQ(managerStarts(folder), 0);
    ASSERT_TRUE(dunstctl({QStringLiteral("action"), QStringLiteral("0")}).has_value());
    EXPECT_TRUE(waitFor([&] { return managerStarts(folder) == 1; }, 10s))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning()) << monitor.output().toStdString();
}

TEST(FirstStartE2E, ASecondStartOpensTheManagerUnlessItsWindowIsOpen) {
    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    writeStandInManager(folder);
    MonitorProcess first(folder);
    ASSERT_FALSE(first.waitForExit(2s).has_value()) << first.output().toStdString();
    EXPECT_EQ(managerStarts(folder), 0) << "the first start opens no manager";

    // The later starts on the real clock: libfaketime in a process that ends at once takes its
    // shared clock with it, and a program it started then fails to start.
    MonitorOptions realClock;
    realClock.fakeStart.clear();
    {
        MonitorProcess second(folder, realClock);
        EXPECT_EQ(second.waitForExit(5s), 0) << second.output().toStdString();
        EXPECT_TRUE(waitFor([&] { return managerStarts(folder) == 1; }, 5s))
            << second.output().toStdString() << "windows titled as the manager's: "
            << findWindows(QStringLiteral("Velmora电脑闹钟")).size();
    }
    // With the manager's window open, it is brought forward instead of started once more.
    StandInWindow manager(QStringLiteral("Velmora电脑闹钟"));
    MonitorProcess third(folder, realClock);
    EXPECT_EQ(third.waitForExit(5s), 0) << third.output().toStdString();
    settle(500ms);
    EXPECT_EQ(managerStarts(folder), 1);
    EXPECT_FALSE(manager.closeRequested());
    EXPECT_TRUE(first.isRunning()) << first.output().toStdString();
}

TEST(FirstStartE2E, HidingTheTrayIconByItsHotkeySaysOnceHowItComesBack) {
    NotificationWatch notifications;
    ASSERT_TRUE(notifications.started());
    auto tray = DesktopHelper::startTray();
    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    MonitorProcess monitor(folder);
    ASSERT_TRUE(waitFor(trayIconShown, 5s)) << monitor.output().toStdString();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(pressKeys("ctrl+F3"));
        ASSERT_TRUE(waitFor([] { return !trayIconShown(); }, 5s));
        ASSERT_TRUE(pressKeys("ctrl+F3"));
        ASSERT_TRUE(waitFor(trayIconShown, 5s));
    }
    EXPECT_TRUE(waitFor([&] { return notifications.count(kTrayHidden) == 1; }, 5s))
        << notifications.seen().toStdString() << monitor.output().toStdString();
    settle(500ms);
    EXPECT_EQ(notifications.count(kTrayHidden), 1) << notifications.seen().toStdString();
    EXPECT_TRUE(notifications.seen().contains(QStringLiteral("再按 Ctrl+F3 可以重新显示托盘图标")))
        << notifications.seen().toStdString();
    monitor.stop();
    ASSERT_TRUE(waitFor([] { return !trayIconShown(); }, 5s));
    // Not again after a new start in the same folder.
    MonitorProcess again(folder);
    ASSERT_TRUE(waitFor(trayIconShown, 5s)) << again.output().toStdString();
    ASSERT_TRUE(pressKeys("ctrl+F3"));
    ASSERT_TRUE(waitFor([] { return !trayIconShown(); }, 5s));
    settle(500ms);
    EXPECT_EQ(notifications.count(kTrayHidden), 1) << notifications.seen().toStdString();
}

} // namespace
} // namespace velmora::e2e
