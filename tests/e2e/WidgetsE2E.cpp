// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The desktop widgets on a virtual display: opened at start-up by their open flags, reconciled
// on QzReTabel, and the countdown ringing once at its second through an alarm window.

#include "Harness.h"

#include <QProcess>
#include <QThread>

namespace velmora::e2e {
namespace {

const QString kClock = QStringLiteral("桌面时钟");
const QString kDigital = QStringLiteral("桌面数字时钟");
const QString kCountdown = QStringLiteral("桌面倒计时");

int shown(const QString& title) {
    return int(findWindows(title, true).size());
}

TEST(WidgetsE2E, OpenedByTheirFlagsAndReconciledOnQzReTabel) {
    ProgramFolder folder;
    folder.writeDateXml(R"(<?xml version="1.0" encoding="UTF-8"?><Data></Data>)");
    folder.writeConfigIni("[NumClock]\nopen=0\n");
    MonitorProcess monitor(folder);
    ASSERT_TRUE(waitFor([&] { return shown(kClock) == 1 && shown(kCountdown) == 1; }, 10s))
        << monitor.output().toStdString();
    EXPECT_EQ(shown(kDigital), 0);

    folder.writeConfigIni("[NumClock]\nopen=1\n[TableClock]\nopen=0\n");
    ASSERT_TRUE(busCall("QzReTabel"));
    EXPECT_TRUE(waitFor([] { return shown(kDigital) == 1 && shown(kClock) == 0; }, 5s))
        << monitor.output().toStdString();
    // Two notifications at once: one reconciliation, one window each.
    ASSERT_TRUE(busCall("QzReTabel"));
    ASSERT_TRUE(busCall("QzReTabel"));
    QThread::msleep(500);
    EXPECT_EQ(shown(kDigital), 1);
    EXPECT_EQ(shown(kCountdown), 1);
    EXPECT_EQ(shown(kClock), 0);
    EXPECT_TRUE(monitor.isRunning());
}

TEST(WidgetsE2E, TheCountdownRingsOnceAtItsSecond) {
    ProgramFolder folder;
    // The target: 2026-12-15 08:00:02, seven seconds after the start.
    folder.writeDateXml(
        R"(<?xml version="1.0" encoding="UTF-8"?><Data><TableCountDown><GUID>X</GUID>)"
        R"(<Title>开会</Title><Way>1</Way><DateTime>46371.3333564814815</DateTime>)"
        R"(<AlarmBetween>-2</AlarmBetween><SumSec>0</SumSec><TipWord>时间到</TipWord>)"
        R"(<Music>默认铃声</Music></TableCountDown></Data>)");
    folder.writeConfigIni("[TableClock]\nopen=0\n[NumClock]\nopen=0\n[Convention]\nShake=0\n");
    MonitorProcess monitor(folder);
    ASSERT_TRUE(waitFor([] { return shown(kCountdown) == 1; }, 5s))
        << monitor.output().toStdString();
    // The alarm window carries the same title as the widget.
    ASSERT_TRUE(waitFor([] { return shown(kCountdown) == 2; }, 12s))
        << monitor.output().toStdString();
    QThread::msleep(3000);
    EXPECT_EQ(shown(kCountdown), 2) << "rang more than once";
    EXPECT_TRUE(monitor.isRunning());
}

TEST(WidgetsE2E, ACountdownOpenedAfterItsSecondStaysSilent) {
    ProgramFolder folder;
    // 07:00:00 today: past when the monitor starts at 07:59:55.
    folder.writeDateXml(
        R"(<?xml version="1.0" encoding="UTF-8"?><Data><TableCountDown><Title>早会</Title>)"
        R"(<Way>1</Way><DateTime>46371.2916666667</DateTime><AlarmBetween>-2</AlarmBetween>)"
        R"(</TableCountDown></Data>)");
    folder.writeConfigIni("[TableClock]\nopen=0\n[NumClock]\nopen=0\n");
    MonitorProcess monitor(folder);
    ASSERT_TRUE(waitFor([] { return shown(kCountdown) == 1; }, 5s));
    QThread::msleep(2500);
    EXPECT_EQ(shown(kCountdown), 1);
}

} // namespace
} // namespace velmora::e2e

namespace velmora::e2e {
namespace {

// A window's depth and one of its properties, as the X tools print them.
QString tool(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString depthOf(WindowId window) {
    const QString info = tool("xwininfo", {"-id", QString::number(window)});
    const qsizetype at = info.indexOf("Depth:");
    return at < 0 ? QString() : info.mid(at + 6).section('\n', 0, 0).trimmed();
}

TEST(WidgetsE2E, SeeThroughByShapeWithoutACompositorAndByAlphaWithOne) {
    ProgramFolder folder;
    folder.writeDateXml(R"(<?xml version="1.0" encoding="UTF-8"?><Data></Data>)");
    folder.writeConfigIni("[NumClock]\nAlphaBlendValue=200\n");
    {
        MonitorProcess monitor(folder);
        ASSERT_TRUE(waitFor([] { return shown(kClock) == 1 && shown(kDigital) == 1; }, 10s));
        // An ordinary window, cut to the round face by its shape.
        const WindowId clock = findWindows(kClock, true).front();
        EXPECT_EQ(depthOf(clock), "24");
        const QString shape = tool("xwininfo", {"-id", QString::number(clock), "-shape"});
        EXPECT_TRUE(shape.contains("Window shape extents:  148x148+1+1")) << shape.toStdString();
    }
    QProcess compositor;
    compositor.start("xcompmgr", {});
    ASSERT_TRUE(compositor.waitForStarted());
    QThread::msleep(500);
    {
        MonitorProcess monitor(folder);
        ASSERT_TRUE(waitFor([] { return shown(kClock) == 1 && shown(kDigital) == 1; }, 10s))
            << monitor.output().toStdString();
        EXPECT_EQ(depthOf(findWindows(kClock, true).front()), "32");
        // The whole-window opacity reaches the compositor: 200 of 255.
        const QString opacity =
            tool("xprop", {"-id", QString::number(findWindows(kDigital, true).front()),
                           "_NET_WM_WINDOW_OPACITY"});
        const quint32 expected = quint32(qRound64(200.0 / 255 * 0xffffffffu));
        EXPECT_TRUE(opacity.contains(QStringLiteral("= %1").arg(expected)))
            << opacity.toStdString();
    }
    compositor.terminate(); // by its own PID
    compositor.waitForFinished(3000);
}

bool xdotool(const QStringList& arguments) {
    return QProcess::execute("xdotool", arguments) == 0;
}

TEST(WidgetsE2E, DraggingTheClockSavesWhereItWasLetGo) {
    ProgramFolder folder;
    folder.writeDateXml(R"(<?xml version="1.0" encoding="UTF-8"?><Data></Data>)");
    folder.writeConfigIni("[TableClock]\nleft=300\ntop=200\n[TableCountDown]\nopen=0\n"
                          "[NumClock]\nopen=0\n");
    MonitorProcess monitor(folder);
    ASSERT_TRUE(waitFor([] { return shown(kClock) == 1; }, 10s)) << monitor.output().toStdString();
    QThread::msleep(300);
    // Press on the face, move in steps, let go.
    ASSERT_TRUE(xdotool({"mousemove", "375", "275", "mousedown", "1"}));
    for (int step = 1; step <= 5; ++step) {
        ASSERT_TRUE(xdotool(
            {"mousemove", QString::number(375 + 20 * step), QString::number(275 + 10 * step)}));
        QThread::msleep(60);
    }
    QThread::msleep(200);
    // Not written while the button is held.
    EXPECT_TRUE(folder.readFile("Config.ini").value_or("").contains("left=300"));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    EXPECT_TRUE(waitFor(
        [&] {
            const QString ini = folder.readFile("Config.ini").value_or("");
            return ini.contains("left=400") && ini.contains("top=250");
        },
        5s))
        << folder.readFile("Config.ini").value_or("").toStdString();
}

} // namespace
} // namespace velmora::e2e
