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

} // namespace
} // namespace velmora::e2e
