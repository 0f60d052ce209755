// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The manager's command line beside the running monitor, on one fake clock: what it adds rings
// without a restart, what it disables stays silent.

#include "tests/e2e/Harness.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

namespace velmora::e2e {
namespace {

const QDateTime MonitorStart(QDate(2026, 12, 15), QTime(7, 59, 30));

class ManagerE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.copyFromDist(QStringLiteral("Tikora"));
        folder_.writeDateXml(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<Data>\n</Data>\n"));
    }

    // The monitor's clock now, to the second.
    QDateTime monitorNow() const { return MonitorStart.addMSecs(started_.elapsed()); }

    // Runs Tikora in the folder on the monitor's clock; returns its exit status, its standard
    // output and both streams.
    std::tuple<int, QString, QString> tikora(const QStringList& arguments) {
        MonitorOptions options;
        options.program = folder_.filePath(QStringLiteral("Tikora"));
        options.arguments = arguments;
        options.fakeStart = monitorNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        MonitorProcess run(folder_, options);
        const std::optional<int> status = run.waitForExit(20s);
        return {status.value_or(-1), run.standardOutput(), run.output()};
    }

    ProgramFolder folder_;
    QElapsedTimer started_;
};

TEST_F(ManagerE2E, AnAddedAlarmRingsAtItsSecondAndADisabledOneStaysSilent) {
    started_.start();
    MonitorOptions options;
    options.fakeStart = MonitorStart.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    MonitorProcess monitor(folder_, options);
    ASSERT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("Velmora电脑闹钟任务监控")); }, 8s));

    const auto [added, addGuid, addOutput] =
        tikora({"add", "alarm", "--at", "2026-12-15 08:00:00", "--title",
                QStringLiteral("命令行闹钟"), "--ring", "once"});
    ASSERT_EQ(added, 0) << addOutput.toStdString();
    const auto [other, silenced, otherOutput] =
        tikora({"add", "alarm", "--at", "2026-12-15 08:00:01", "--title",
                QStringLiteral("停用的闹钟"), "--ring", "once"});
    ASSERT_EQ(other, 0) << otherOutput.toStdString();
    const auto [disabled, disableGuid, disableOutput] = tikora({"disable", silenced.trimmed()});
    ASSERT_EQ(disabled, 0) << disableOutput.toStdString();
    ASSERT_LT(monitorNow(), MonitorStart.addSecs(29)) << "the machine is too slow for this test";
    EXPECT_FALSE(windowTitleExists(QStringLiteral("命令行闹钟")));

    ASSERT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("命令行闹钟"), true); }, 40s, 10ms))
        << monitor.output().toStdString();
    const QDateTime rang = monitorNow();
    EXPECT_GE(rang, MonitorStart.addSecs(30).addMSecs(-300)) << "rang before its second";
    EXPECT_LT(rang, MonitorStart.addSecs(32)) << "rang late";

    // Past the disabled alarm's second: nothing.
    while (monitorNow() < MonitorStart.addSecs(34))
        QThread::msleep(100);
    EXPECT_FALSE(windowTitleExists(QStringLiteral("停用的闹钟")));
    const QString saved = folder_.readFile(QStringLiteral("Date.xml")).value_or(QString());
    EXPECT_TRUE(saved.contains(QStringLiteral("<State>3</State>"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("<State>0</State>"))) << saved.toStdString();
    EXPECT_TRUE(monitor.isRunning());
}

} // namespace
} // namespace velmora::e2e
