// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The monitor under a window manager that keeps the EWMH rules as the big desktops do
// (openbox): the desktop widgets have no taskbar or pager entry, and no window of the monitor
// takes the keyboard by appearing, so every key typed into another program's window arrives there.

#include "Harness.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace velmora::e2e {
namespace {

const QString kClock = QStringLiteral("桌面时钟");
const QString kDigital = QStringLiteral("桌面数字时钟");
const QString kCountdown = QStringLiteral("桌面倒计时");

std::vector<WindowId> shownWindows(const QString& title) {
    return findWindows(title, true);
}

TEST(DesktopFocusE2E, TheWidgetsHaveNoTaskbarOrPagerEntryAndTakeNoFocus) {
    const auto wm = DesktopHelper::startEwmhWindowManager();
    ProgramFolder folder;
    folder.writeDateXml(R"(<?xml version="1.0" encoding="UTF-8"?><Data></Data>)");
    folder.writeConfigIni("[NumClock]\nopen=1\n[TableClock]\nopen=1\n[TableCountDown]\nopen=1\n");
    MonitorProcess monitor(folder);
    const QStringList titles = {kClock, kDigital, kCountdown};
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QString& title : titles)
                if (shownWindows(title).size() != 1)
                    return false;
            return true;
        },
        10s))
        << monitor.output().toStdString();

    const auto checkStates = [&](const char* when) {
        for (const QString& title : titles) {
            SCOPED_TRACE(when + (" " + title.toStdString()));
            const std::vector<WindowId> windows = shownWindows(title);
            ASSERT_EQ(windows.size(), 1u);
            const QStringList states = windowStates(windows.front());
            EXPECT_TRUE(states.contains("_NET_WM_STATE_SKIP_TASKBAR"))
                << states.join(' ').toStdString();
            EXPECT_TRUE(states.contains("_NET_WM_STATE_SKIP_PAGER"))
                << states.join(' ').toStdString();
            EXPECT_NE(activeWindow(), windows.front()) << "a widget took the focus";
        }
    };
    QThread::msleep(500); // the window manager has had its say on focus
    checkStates("at start");

    // Closed and opened again (a new native window): still off the taskbar.
    folder.writeConfigIni("[NumClock]\nopen=0\n[TableClock]\nopen=0\n[TableCountDown]\nopen=0\n");
    ASSERT_TRUE(busCall("QzReTabel"));
    ASSERT_TRUE(waitFor([&] { return shownWindows(kDigital).empty(); }, 5s));
    folder.writeConfigIni("[NumClock]\nopen=1\n[TableClock]\nopen=1\n[TableCountDown]\nopen=1\n");
    ASSERT_TRUE(busCall("QzReTabel"));
    ASSERT_TRUE(waitFor([&] { return shownWindows(kDigital).size() == 1; }, 5s));
    QThread::msleep(500);
    checkStates("opened again");
    EXPECT_TRUE(monitor.isRunning());
}

TEST(DesktopFocusE2E, KeysTypedIntoAnotherProgramAllArriveWhileTheTipAndAnAlarmAppear) {
    const auto wm = DesktopHelper::startEwmhWindowManager();
    // Another program's window with the keyboard: a terminal writing what it gets to a file.
    QTemporaryDir typed;
    const QString received = typed.filePath("received");
    const auto terminal = DesktopHelper::startProgram(
        "xterm", {"-T", "typing-target", "-e", "/bin/sh", "-c", "cat > \"$0\"", received});
    WindowId target = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            const std::vector<WindowId> windows = findWindows("typing-target", true);
            target = windows.empty() ? 0 : windows.front();
            return target != 0;
        },
        10s));
    // The user clicks into it (the window manager may not have focused it as it appeared).
    const auto focused = [&] {
        if (activeWindow() == target)
            return true;
        QProcess::execute("xdotool", {"windowactivate", QString::number(target)});
        return activeWindow() == target;
    };
    ASSERT_TRUE(waitFor(focused, 10s, 200ms)) << "the terminal did not get the focus";

    // The monitor starts at 07:59:56 with its three widgets; at 08:00:00 an alarm rings and the
    // hourly tip slides in, while the user goes on typing.
    ProgramFolder folder;
    folder.writeDateXml(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
        "<Alarm><GUID>F1</GUID><Title>打字时的闹钟</Title><Date>46371</Date>"
        "<Time>0.3333333333333333</Time><Cycle>1</Cycle><State>1</State><Music>1</Music>"
        "<AlarmBetween>-3</AlarmBetween><SpeakTime>0</SpeakTime></Alarm>\n</Data>\n"));
    folder.writeConfigIni("[Convention]\nDouDong=0\n[NumClock]\nopen=1\n");
    MonitorOptions options;
    options.fakeStart = "2026-12-15 07:59:56";
    MonitorProcess monitor(folder, options);

    // The user types on, a piece at a time, until the alarm and the tip have appeared and a
    // little longer.
    const QString piece = QStringLiteral("thequickbrownfox0123456789");
    QString text;
    bool tipSeen = false;
    bool alarmSeen = false;
    int piecesAfter = 0;
    QElapsedTimer typing;
    typing.start();
    while (piecesAfter < 3 && typing.elapsed() < 40000) {
        ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "60", piece}), 0);
        text += piece;
        tipSeen = tipSeen || !shownWindows(QStringLiteral("报时")).empty();
        alarmSeen = alarmSeen || !shownWindows(QStringLiteral("打字时的闹钟")).empty();
        if (tipSeen && alarmSeen)
            ++piecesAfter;
    }
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "Return"}), 0);
    EXPECT_TRUE(alarmSeen) << monitor.output().toStdString();
    EXPECT_TRUE(tipSeen) << monitor.output().toStdString();

    QString got;
    EXPECT_TRUE(waitFor(
        [&] {
            QFile file(received);
            got = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            return got.endsWith(u'\n');
        },
        5s));
    EXPECT_EQ(got, text + u'\n') << "keys went elsewhere";
    EXPECT_EQ(activeWindow(), target) << "the terminal lost the focus";

    // The alarm window is on top all the same, and stays until it is answered.
    const std::vector<WindowId> alarm = shownWindows(QStringLiteral("打字时的闹钟"));
    ASSERT_EQ(alarm.size(), 1u) << monitor.output().toStdString();
    EXPECT_TRUE(windowStates(alarm.front()).contains("_NET_WM_STATE_ABOVE"))
        << windowStates(alarm.front()).join(' ').toStdString();
    EXPECT_TRUE(monitor.isRunning());
}

} // namespace
} // namespace velmora::e2e
