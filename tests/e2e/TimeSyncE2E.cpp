// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The time synchronisation window of the running monitor, opened from its tray menu, against a
// Time Protocol server of the test's own and a stand-in time service on a private system bus.
// The machine's clock is never set.

#include "Harness.h"
#include "support/LocalTimeServers.h"
#include "support/PrivateSystemBus.h"

#include <QProcess>
#include <QThread>
#include <QTimeZone>

namespace velmora::e2e {
namespace {

const QString kEmptyTasks = R"(<?xml version="1.0" encoding="UTF-8"?><Data></Data>)";
const QString kAppTitle = QStringLiteral("Velmora电脑闹钟任务监控");
const QString kTimeTitle = QStringLiteral("校对时间");

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Right-clicks the tray icon and picks "校对时间" from the menu by keyboard: counted from the
// bottom, the items after it ("后台运行", "帮助", "退出") stay the same whatever else the menu
// holds.
bool chooseTimeItemFromTray() {
    const std::vector<WindowId> icons = findWindows(QStringLiteral("TikoraJk"), true);
    if (icons.empty())
        return false;
    const QString icon = QString::number(icons.front());
    if (!xdotool({"mousemove", "--window", icon, "4", "4", "click", "3"}))
        return false;
    QThread::msleep(500);
    for (int i = 0; i < 4; ++i) {
        xdotool({"key", "Up"});
        QThread::msleep(100);
    }
    return xdotool({"key", "Return"});
}

TEST(TimeSyncE2E, TheTrayItemOpensTheWindowThatSetsTheClockThroughTheTimeService) {
    test::PrivateBus systemBus;
    ASSERT_TRUE(systemBus.running());
    test::StandInTimeService service(systemBus.address());
    ASSERT_TRUE(service.ready());
    test::LocalTimeProtocolServer server;
    const QDateTime serverTime(QDate(2026, 12, 15), QTime(0, 10, 0), QTimeZone::utc());
    server.setTime(serverTime);

    auto tray = DesktopHelper::startTray();
    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    MonitorOptions options;
    options.extraEnv.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
    MonitorProcess monitor(folder, options);
    ASSERT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("TikoraJk"), true); }, 10s))
        << monitor.output().toStdString();
    QThread::msleep(300);

    ASSERT_TRUE(chooseTimeItemFromTray());
    std::vector<WindowId> windows;
    const bool opened = waitFor(
        [&] {
            windows = findWindows(kTimeTitle, true);
            return !windows.empty();
        },
        5s);
    if (!opened)
        screenshot(folder.filePath("menu.png"));
    ASSERT_TRUE(opened) << monitor.output().toStdString();
    ASSERT_EQ(windows.size(), 1u);
    const QString window = QString::number(windows.front());

    // Type the server into the box (focused at the start) and press "校对时间".
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    ASSERT_TRUE(xdotool({"key", "--window", window, "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--window", window, server.address()}));
    QThread::msleep(200);
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, "236", "133", "click", "1"}));

    // The service was asked for the server's time, and the success box shows.
    ASSERT_TRUE(waitFor([&] { return !service.calls().isEmpty(); }, 10s))
        << monitor.output().toStdString();
    const QStringList call = service.calls().front().split(u' ');
    ASSERT_EQ(call.size(), 3);
    EXPECT_NEAR(double(call[0].toLongLong()), double(serverTime.toMSecsSinceEpoch()) * 1000, 3e6);
    EXPECT_EQ(call[1], QStringLiteral("false"));
    EXPECT_EQ(call[2], QStringLiteral("true"));
    EXPECT_TRUE(waitFor([&] { return server.connections() == 2; }, 10s));
    std::vector<WindowId> boxes;
    ASSERT_TRUE(waitFor(
        [&] {
            boxes = findWindows(kAppTitle, true);
            return boxes.size() == 1;
        },
        5s));

    // The box is modal: it is answered first. A second opening is a second window; the monitor
    // runs on.
    const QString box = QString::number(boxes.front());
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", box}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitFor([] { return findWindows(kAppTitle, true).empty(); }, 5s));
    ASSERT_TRUE(chooseTimeItemFromTray());
    const bool second = waitFor([&] { return findWindows(kTimeTitle, true).size() == 2; }, 5s);
    if (!second)
        screenshot(folder.filePath("second.png"));
    EXPECT_TRUE(second);
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_EQ(service.calls().size(), 1);
}

} // namespace
} // namespace velmora::e2e
