// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// No second and no task is lost on the real binary: a thread stalled right after start, a task
// added for the second it is made in, a wake into a later day with an empty schedule, and a
// power command that the system refuses. The clock starts on 2026-12-15 (serial 46371).

#include "Harness.h"
#include "support/PrivateSystemBus.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <csignal>

namespace velmora::e2e {
namespace {

QString task(const QString& type, const QString& guid, const QString& title, const QString& cycle,
             const QString& extra, const QString& time = "0.3333333333333333") {
    return QStringLiteral("<%1><GUID>%2</GUID><Title>%3</Title><Date>46371</Date>"
                          "<Time>%6</Time><Cycle>%4</Cycle><State>1</State>%5</%1>\n")
        .arg(type, guid, title, cycle, extra, time);
}

QString tasks(const QString& body) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n") + body +
           QStringLiteral("</Data>\n");
}

const QString kAlarm = QStringLiteral("<Music>1</Music><AlarmBetween>-2</AlarmBetween>"
                                      "<SpeakTime>0</SpeakTime><Content>x</Content>");

void sleepUntil(const QElapsedTimer& since, qint64 ms) {
    while (since.elapsed() < ms)
        QThread::msleep(2);
}

TEST(NoAlarmLostE2E, AThreadStalledRightAfterStartStillRingsTheNextSecondsTask) {
    ProgramFolder folder;
    folder.writeDateXml(tasks(task("Alarm", "S1", QStringLiteral("开机后的闹钟"), "1", kAlarm)));
    MonitorOptions options;
    options.fakeStart = "2026-12-15 07:59:59";
    MonitorProcess monitor(folder, options);
    // Start-up is done (the missed-task scan has run) once the bus name is owned a moment;
    // then the monitor stalls for three seconds over 08:00:00, before its first dispatcher run.
    ASSERT_TRUE(waitFor([&] { return busNameOwnerPid() == monitor.pid(); }, 5s, 2ms))
        << monitor.output().toStdString();
    QThread::msleep(20);
    ASSERT_EQ(::kill(static_cast<pid_t>(monitor.pid()), SIGSTOP), 0);
    QThread::sleep(3);
    ASSERT_EQ(::kill(static_cast<pid_t>(monitor.pid()), SIGCONT), 0);
    // It rings late; had the stall come before the scan, it would be listed as missed instead.
    EXPECT_TRUE(waitFor(
        [] {
            return windowTitleExists(QStringLiteral("开机后的闹钟"), true) ||
                   windowTitleExists(QStringLiteral("错过的任务"), true);
        },
        5s))
        << monitor.output().toStdString();
}

TEST(NoAlarmLostE2E, ATaskAddedDuringItsOwnSecondRings) {
    ProgramFolder folder;
    folder.writeDateXml(tasks(QString()));
    QElapsedTimer started;
    started.start();
    MonitorProcess monitor(folder); // 07:59:55
    ASSERT_TRUE(waitFor([&] { return busNameOwnerPid() == monitor.pid(); }, 4s))
        << monitor.output().toStdString();
    sleepUntil(started, 5000);
    folder.writeDateXml(tasks(task("Alarm", "N1", QStringLiteral("刚加的闹钟"), "1", kAlarm)));
    sleepUntil(started, 5150); // 08:00:00.150
    ASSERT_TRUE(busCall("QzReLoadData"));
    EXPECT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("刚加的闹钟"), true); }, 5s))
        << monitor.output().toStdString();
}

TEST(NoAlarmLostE2E, AWakeIntoALaterDayRingsItsTaskWithAnEmptySchedule) {
    ProgramFolder folder;
    // Only a Thursday task: from Tuesday noon the schedule is empty.
    folder.writeDateXml(tasks(
        task("Alarm", "T1", QStringLiteral("周四的闹钟"), "5", kAlarm + "<CycleSet>4</CycleSet>")));
    // Offsets from the real clock, so the jump lands where it is meant to however long the
    // start took.
    const QTimeZone kZone(MonitorOptions().timeZone.toUtf8());
    const auto clockAt = [](const QDateTime& moment) {
        return QStringLiteral("%1%2\n")
            .arg(QDateTime::currentSecsSinceEpoch() <= moment.toSecsSinceEpoch() ? "+" : "")
            .arg(moment.toSecsSinceEpoch() - QDateTime::currentSecsSinceEpoch());
    };
    folder.writeFile("faketime", clockAt(QDateTime(QDate(2026, 12, 15), QTime(12, 0, 0), kZone)));
    test::StandInLogind logind;
    MonitorOptions options;
    options.fakeTimeFile = folder.filePath("faketime");
    options.extraEnv.insert("DBUS_SYSTEM_BUS_ADDRESS", logind.address());
    MonitorProcess monitor(folder, options);
    ASSERT_TRUE(waitFor([&] { return busNameOwnerPid() == monitor.pid(); }, 5s))
        << monitor.output().toStdString();
    // Asleep until Thursday 07:59:50 (07:59:53 when the wake is told).
    logind.say("sleep");
    folder.writeFile("faketime", clockAt(QDateTime(QDate(2026, 12, 17), QTime(7, 59, 50), kZone)));
    // libfaketime reads its file again once more than a whole second has passed since the last
    // read: give it three.
    QThread::msleep(3000);
    logind.say("wake");
    EXPECT_FALSE(windowTitleExists(QStringLiteral("周四的闹钟")));
    EXPECT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("周四的闹钟"), true); }, 15s))
        << monitor.output().toStdString();
}

TEST(NoAlarmLostE2E, APowerActionTheSystemRefusesKeepsTheMonitorAndItsAlarms) {
    ProgramFolder folder;
    QFile fake(folder.filePath("systemctl"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\necho \"systemctl $*\" >> \"$(dirname \"$0\")/power.log\"\n"
               "echo 'Operation inhibited by \"backup\"' >&2\nexit 1\n");
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    MonitorOptions options;
    options.extraEnv.insert("PATH", folder.path() + QStringLiteral(":/usr/bin:/bin"));
    // Shut down after a 2-second countdown at 08:00:00; an alarm follows at 08:00:06.
    folder.writeDateXml(tasks(
        task("Shut", "P1", QStringLiteral("关机"), "1",
             "<Content>0</Content><AlarmBetween>2</AlarmBetween><SpeakTime>0</SpeakTime>") +
        task("Alarm", "A2", QStringLiteral("之后的闹钟"), "1", kAlarm, "0.3334027777777778")));
    MonitorProcess monitor(folder, options);
    ASSERT_TRUE(waitFor([&] { return folder.exists("power.log"); }, 12s))
        << monitor.output().toStdString();
    EXPECT_EQ(folder.readFile("power.log"), QStringLiteral("systemctl poweroff\n"));
    EXPECT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("之后的闹钟"), true); }, 8s))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning());
}

} // namespace
} // namespace velmora::e2e
