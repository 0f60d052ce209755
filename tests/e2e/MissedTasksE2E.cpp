// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Missed tasks at start-up: the monitor, started after a one-time task's time has passed, lists
// it in its window and retires it in the task file; the next start lists nothing.

#include "Harness.h"

namespace velmora::e2e {
namespace {

const QString kMissedWindow = QStringLiteral("错过的任务");

// 2026-12-15 is serial 46371; 07:00 is 0.2916666666666667. The clock starts at 07:59:55.
const QString kTasks = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
    "<Alarm><GUID>20261214210000123</GUID><Title>晨跑</Title><Date>46371</Date>"
    "<Time>0.2916666666666667</Time><Cycle>1</Cycle><State>1</State><Content>带上水</Content>"
    "<Music>1</Music><AlarmBetween>-1</AlarmBetween><SpeakTime>0</SpeakTime></Alarm>\n"
    "<Alarm><GUID>20261214210000456</GUID><Title>开会</Title><Date>46371</Date>"
    "<Time>0.375</Time><Cycle>1</Cycle><State>1</State></Alarm>\n"
    "</Data>\n");

TEST(MissedTasksE2E, MissedOneTimeTaskIsListedOnceAndRetired) {
    ProgramFolder folder;
    folder.writeDateXml(kTasks);
    {
        MonitorProcess monitor(folder);
        ASSERT_TRUE(waitFor([] { return windowTitleExists(kMissedWindow, true); }, 5s))
            << monitor.output().toStdString();
        const QString saved = folder.readFile("Date.xml").value_or(QString());
        const qsizetype first = saved.indexOf(QStringLiteral("20261214210000123"));
        const qsizetype second = saved.indexOf(QStringLiteral("20261214210000456"));
        ASSERT_TRUE(first >= 0 && second > first) << saved.toStdString();
        EXPECT_TRUE(saved.mid(first, second - first).contains(QStringLiteral("<State>4</State>")))
            << saved.toStdString();
        EXPECT_TRUE(saved.mid(second).contains(QStringLiteral("<State>1</State>")))
            << "the 09:00 task is still to come\n"
            << saved.toStdString();
        if (qEnvironmentVariableIsSet("VELMORA_SCREENSHOT"))
            screenshot(qEnvironmentVariable("VELMORA_SCREENSHOT"));
        monitor.stop();
    }
    MonitorProcess again(folder);
    ASSERT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("Velmora电脑闹钟任务监控")); }, 5s))
        << again.output().toStdString();
    EXPECT_FALSE(waitFor([] { return windowTitleExists(kMissedWindow); }, 1500ms));
}

// Only what a task owed is missed: a daily 08:00 alarm added in the manager at 14:36 owed
// nothing that day, so the monitor started at 14:40 lists nothing; the same alarm added at
// 07:00 did owe today's 08:00.
TEST(MissedTasksE2E, ADailyAlarmAddedAfterItsTimeIsNotMissedThatDay) {
    for (const auto& [addedAt, listed] :
         {std::pair{"2026-12-15 14:36:00", false}, std::pair{"2026-12-15 07:00:00", true}}) {
        ProgramFolder folder;
        folder.copyFromDist(QStringLiteral("Tikora"));
        folder.writeDateXml(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<Data>\n</Data>\n"));
        MonitorOptions add;
        add.program = folder.filePath(QStringLiteral("Tikora"));
        add.arguments = {
            "add", "alarm", "--time", "08:00", "--daily", "--title", QStringLiteral("早起")};
        add.fakeStart = QString::fromLatin1(addedAt);
        MonitorProcess tikora(folder, add);
        ASSERT_EQ(tikora.waitForExit(20s), 0) << tikora.output().toStdString();

        MonitorOptions start;
        start.fakeStart = QStringLiteral("2026-12-15 14:40:00");
        MonitorProcess monitor(folder, start);
        ASSERT_TRUE(waitFor(
            [] { return windowTitleExists(QStringLiteral("Velmora电脑闹钟任务监控")); }, 8s))
            << monitor.output().toStdString();
        EXPECT_EQ(waitFor([] { return windowTitleExists(kMissedWindow, true); }, 3s), listed)
            << "added at " << addedAt << "\n"
            << monitor.output().toStdString();
    }
}

} // namespace
} // namespace velmora::e2e
