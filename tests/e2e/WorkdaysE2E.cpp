// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Official working days on the real programs under a fake clock: an 08:00 alarm of the
// repetition 法定工作日 stays silent on National Day and rings on the swapped working Sunday
// before it; an occurrence skipped from the command line neither rings nor is listed as missed,
// and the next one rings.

#include "Harness.h"

namespace velmora::e2e {
namespace {

const QString kMonitor = QStringLiteral("Velmora电脑闹钟任务监控");
const QString kMissedWindow = QStringLiteral("错过的任务");
const QString kTitle = QStringLiteral("上班闹钟");
const QString kGuid = QStringLiteral("2026090109000000");

void writeWorkdayAlarm(const ProgramFolder& folder) {
    folder.writeDateXml(
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
            "<Alarm><GUID>%1</GUID><Title>%2</Title><Time>0.3333333333333333</Time>"
            "<Cycle>10</Cycle><CycleSet></CycleSet><State>1</State><Content>上班</Content>"
            "<Music>1</Music><AlarmBetween>-2</AlarmBetween><SpeakTime>0</SpeakTime></Alarm>\n"
            "</Data>\n")
            .arg(kGuid, kTitle));
}

// Starts the monitor at 07:59:57 of the day and says whether the alarm rang within 8 s.
bool ringsOn(const ProgramFolder& folder, const char* day) {
    MonitorOptions options;
    options.fakeStart = QStringLiteral("%1 07:59:57").arg(QLatin1String(day));
    MonitorProcess monitor(folder, options);
    EXPECT_TRUE(waitFor([] { return windowTitleExists(kMonitor); }, 8s))
        << monitor.output().toStdString();
    return waitFor([] { return windowTitleExists(kTitle, true); }, 8s);
}

TEST(WorkdaysE2E, SilentOnNationalDayRingingOnTheSwappedSunday) {
    ProgramFolder folder;
    writeWorkdayAlarm(folder);
    EXPECT_FALSE(ringsOn(folder, "2026-10-01")) << "rang on National Day";
    EXPECT_TRUE(ringsOn(folder, "2026-09-20")) << "silent on a swapped working Sunday";
}

TEST(WorkdaysE2E, ASkippedOccurrenceIsSilentAndUnlistedAndTheNextRings) {
    ProgramFolder folder;
    folder.copyFromDist(QStringLiteral("Tikora"));
    writeWorkdayAlarm(folder);
    MonitorOptions skip;
    skip.program = folder.filePath(QStringLiteral("Tikora"));
    skip.arguments = {"skip", kGuid};
    skip.fakeStart = QStringLiteral("2026-09-21 09:00:00");
    MonitorProcess tikora(folder, skip);
    ASSERT_EQ(tikora.waitForExit(20s), 0) << tikora.output().toStdString();
    EXPECT_TRUE(tikora.standardOutput().contains(u"2026-09-22")) << tikora.output().toStdString();

    EXPECT_FALSE(ringsOn(folder, "2026-09-22")) << "rang although skipped";
    {
        // Started after the skipped time: nothing missed.
        MonitorOptions later;
        later.fakeStart = QStringLiteral("2026-09-22 09:00:00");
        MonitorProcess monitor(folder, later);
        ASSERT_TRUE(waitFor([] { return windowTitleExists(kMonitor); }, 8s))
            << monitor.output().toStdString();
        EXPECT_FALSE(waitFor([] { return windowTitleExists(kMissedWindow); }, 2s));
    }
    EXPECT_TRUE(ringsOn(folder, "2026-09-23")) << "the day after the skip stayed silent";
}

} // namespace
} // namespace velmora::e2e
