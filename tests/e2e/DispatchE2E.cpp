// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The monitor's main job on the real binary under a fake clock: tasks fire at their second and
// do what their type says. The clock starts at 07:59:55 on 2026-12-15 (serial 46371); the
// tasks are due at 08:00:00 (0.3333333333333333) unless said otherwise.

#include "Harness.h"
#include "core/Lunar.h"
#include "support/WakeCount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>

namespace velmora::e2e {
namespace {

QString task(const QString& type, const QString& guid, const QString& title, const QString& cycle,
             const QString& extra) {
    return QStringLiteral(
               "<%1><GUID>%2</GUID><Title>%3</Title><Date>46371</Date>"
               "<Time>0.3333333333333333</Time><Cycle>%4</Cycle><State>1</State>%5</%1>\n")
        .arg(type, guid, title, cycle, extra);
}

QString tasks(const QString& body) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n") + body +
           QStringLiteral("</Data>\n");
}

// A program folder with a recording fake of each power command first in PATH.
QProcessEnvironment fakePowerCommands(const QString& folder) {
    for (const char* name : {"systemctl", "loginctl"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        QFile fake(path);
        fake.open(QIODevice::WriteOnly);
        fake.write(QByteArray("#!/bin/sh\necho \"") + name + " $*\" >> \"" +
                   QFile::encodeName(folder) + "/power.log\"\n");
        fake.close();
        fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment env;
    env.insert("PATH", folder + QStringLiteral(":/usr/bin:/bin"));
    return env;
}

TEST(DispatchE2E, OneTimeAlarmRingsAtItsSecondIsRetiredAndRecorded) {
    ProgramFolder folder;
    folder.writeDateXml(tasks(
        task("Alarm", "A1", QStringLiteral("起床闹钟"), "1",
             "<Content>该起床了</Content><Music>1</Music><AlarmBetween>-1</AlarmBetween>"
             "<SpeakTime>1</SpeakTime>") +
        task("CountDown", "C8", QStringLiteral("考试倒计时"), "8", "<Music>默认铃声</Music>")));
    QElapsedTimer started;
    started.start();
    MonitorProcess monitor(folder);
    ASSERT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("Velmora电脑闹钟任务监控")); }, 5s));
    EXPECT_FALSE(windowTitleExists(QStringLiteral("起床闹钟"))) << "rang early";
    ASSERT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("起床闹钟"), true); }, 10s, 5ms))
        << monitor.output().toStdString();
    // The fake clock reached 08:00:00 five seconds after the start.
    std::printf("alarm window on screen %lld ms after its second began (poll 5 ms)\n",
                static_cast<long long>(started.elapsed() - 5000));
    EXPECT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("考试倒计时"), true); }, 3s));
    if (qEnvironmentVariableIsSet("VELMORA_SCREENSHOT"))
        screenshot(qEnvironmentVariable("VELMORA_SCREENSHOT"));

    ASSERT_TRUE(waitFor(
        [&] { return folder.readFile("Log.ini").value_or("").contains(QStringLiteral("C8=1")); },
        3s));
    const QString saved = folder.readFile("Date.xml").value_or("");
    const qsizetype countdown = saved.indexOf(QStringLiteral("C8"));
    EXPECT_TRUE(saved.left(countdown).contains(QStringLiteral("<State>3</State>")))
        << saved.toStdString();
    EXPECT_TRUE(saved.mid(countdown).contains(QStringLiteral("<State>1</State>")));
    const QString log = folder.readFile("Log.ini").value_or("");
    EXPECT_TRUE(log.contains(QStringLiteral("[20261215]")));
    EXPECT_TRUE(log.contains(QStringLiteral("A1=1"))) << log.toStdString();
    EXPECT_TRUE(monitor.isRunning());
}

TEST(DispatchE2E, ATaskAddedByTheManagerRingsAfterQzReLoadData) {
    ProgramFolder folder;
    folder.writeDateXml(tasks(QString()));
    MonitorProcess monitor(folder);
    ASSERT_TRUE(waitFor([&] { return busNameOwnerPid() == monitor.pid(); }, 5s))
        << monitor.output().toStdString();
    folder.writeDateXml(tasks(task("Alarm", "M1", QStringLiteral("新加的闹钟"), "1",
                                   "<Music>1</Music><AlarmBetween>-2</AlarmBetween>"
                                   "<SpeakTime>0</SpeakTime>")));
    ASSERT_TRUE(busCall("QzReLoadData"));
    EXPECT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("新加的闹钟"), true); }, 10s))
        << monitor.output().toStdString();
}

TEST(DispatchE2E, OpenTaskStartsItsProgramWithoutAShell) {
    ProgramFolder folder;
    const QString script = folder.filePath("hello.sh");
    folder.writeFile("hello.sh",
                     "#!/bin/sh\necho \"opened $#\" > \"$(dirname \"$0\")/opened.txt\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    folder.writeDateXml(
        tasks(task("Open", "O1", QStringLiteral("打开脚本"), "5",
                   "<CycleSet>2</CycleSet><Music>" + script + "</Music><SpeakTime>0</SpeakTime>")));
    MonitorProcess monitor(folder);
    // The file exists as soon as the script opens it; its line comes a moment later.
    ASSERT_TRUE(
        waitFor([&] { return folder.readFile("opened.txt").value_or("").endsWith('\n'); }, 10s))
        << monitor.output().toStdString();
    EXPECT_EQ(folder.readFile("opened.txt"), QStringLiteral("opened 0\n"));
    EXPECT_TRUE(waitFor(
        [&] { return folder.readFile("Log.ini").value_or("").contains(QStringLiteral("O1=1")); },
        3s));
}

TEST(DispatchE2E, PowerTaskRunsItsCommandAfterTheCountdown) {
    ProgramFolder folder;
    MonitorOptions options;
    options.extraEnv = fakePowerCommands(folder.path());
    options.extraEnv.insert("XDG_SESSION_ID", "c7");
    // Log off after a 2-second countdown; then the monitor ends.
    folder.writeDateXml(tasks(task("Shut", "S1", QStringLiteral("注销"), "1",
                                   "<Content>5</Content><AlarmBetween>2</AlarmBetween>"
                                   "<SpeakTime>0</SpeakTime>")));
    MonitorProcess monitor(folder, options);
    ASSERT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("定时注销"), true); }, 10s))
        << monitor.output().toStdString();
    const std::optional<int> status = monitor.waitForExit(8s);
    ASSERT_TRUE(status.has_value()) << monitor.output().toStdString();
    EXPECT_EQ(*status, 0);
    // The command was started, detached, just before the monitor ended: it may write a moment
    // later.
    EXPECT_TRUE(waitFor(
        [&] {
            return folder.readFile("power.log") ==
                   QStringLiteral("loginctl terminate-session c7\n");
        },
        3s))
        << folder.readFile("power.log").value_or("(none)").toStdString();
}

TEST(DispatchE2E, BetweenTwoTasksFarApartTheMonitorSleeps) {
    ProgramFolder folder;
    // Widgets closed and no update server: nothing on screen shows seconds, and nothing is due
    // from 08:30:00 to the first task at 09:00:00 (the second at 10:00:00).
    folder.writeConfigIni(QStringLiteral("[TableClock]\nopen=0\n[TableCountDown]\nopen=0\n"
                                         "[NumClock]\nopen=0\n[Server]\nUpdate=\n"
                                         "Site=http://127.0.0.1:9\n"));
    const auto alarmAt = [](const QString& guid, const QString& title, int hour) {
        return task("Alarm", guid, title, "1",
                    "<AlarmBetween>-1</AlarmBetween><SpeakTime>0</SpeakTime>")
            .replace(QStringLiteral("0.3333333333333333"), QString::number(hour / 24.0, 'g', 16));
    };
    folder.writeDateXml(tasks(alarmAt("I1", QStringLiteral("九点"), 9) +
                              alarmAt("I2", QStringLiteral("十点"), 10)));
    MonitorOptions options;
    options.fakeStart = "2026-12-15 08:30:00";
    MonitorProcess monitor(folder, options);
    ASSERT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("Velmora电脑闹钟任务监控")); }, 5s))
        << monitor.output().toStdString();
    // Past the start-up work: the warm-up for the first alarm window, the audio output's rest
    // and the update check 15 s after start (which writes its date into Config.ini).
    QThread::sleep(16);
    constexpr int Seconds = 20;
    const qint64 before = test::wakeCount(monitor.pid());
    QThread::sleep(Seconds);
    const qint64 wakes = test::wakeCount(monitor.pid()) - before;
    std::printf("%lld wake-ups in %d s between two tasks\n", static_cast<long long>(wakes),
                Seconds);
    ASSERT_TRUE(monitor.isRunning()) << monitor.output().toStdString();
    // A dispatcher that looked at the clock every second would wake at least once a second, a
    // look for a tray every 10 s twice here; what remains is the announcement check once a
    // minute (0 were measured).
    EXPECT_LE(wakes, Seconds / 5) << monitor.output().toStdString();
    EXPECT_FALSE(windowTitleExists(QStringLiteral("九点")));
}

// Whether a process has a library of this name mapped.
bool mapsLibrary(qint64 pid, const char* name) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

TEST(DispatchE2E, TheAudioLibrariesLoadAheadOfTheFirstTaskNotAtStart) {
    ProgramFolder folder;
    folder.writeConfigIni(QStringLiteral("[TableClock]\nopen=0\n[TableCountDown]\nopen=0\n"
                                         "[NumClock]\nopen=0\n[Server]\nUpdate=\n"
                                         "Site=http://127.0.0.1:9\n"));
    folder.writeDateXml(tasks(task("Alarm", "A1", QStringLiteral("八点"), "1",
                                   "<AlarmBetween>-1</AlarmBetween><SpeakTime>0</SpeakTime>")));
    MonitorOptions options;
    options.fakeStart = "2026-12-15 07:59:40";
    MonitorProcess monitor(folder, options);
    ASSERT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("Velmora电脑闹钟任务监控")); }, 5s))
        << monitor.output().toStdString();
    const qint64 pid = monitor.pid();
    // Twenty seconds before its alarm the monitor has no use for sound yet.
    EXPECT_FALSE(mapsLibrary(pid, "libSDL2_mixer"));
    EXPECT_FALSE(mapsLibrary(pid, "libpulse"));
    // A few seconds before the alarm they are loaded, and its window still opens at its second.
    ASSERT_TRUE(waitFor([&] { return mapsLibrary(pid, "libSDL2_mixer"); }, 25s))
        << monitor.output().toStdString();
    EXPECT_FALSE(windowTitleExists(QStringLiteral("八点")));
    EXPECT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("八点"), true); }, 10s))
        << monitor.output().toStdString();
    EXPECT_TRUE(mapsLibrary(pid, "libSDL2-2.0"));
    EXPECT_TRUE(monitor.isRunning());
}

TEST(DispatchE2E, LunarBirthdayShowsItsReminder) {
    ProgramFolder folder;
    // A lunar birthday that falls on 2026-12-16: reminded one day ahead.
    const lunar::LunarDate birthday = *lunar::fromSolar(QDate(2026, 12, 16));
    const QString set = QStringLiteral("%1-%2-1960")
                            .arg(birthday.month, 2, 10, QLatin1Char('0'))
                            .arg(birthday.day, 2, 10, QLatin1Char('0'));
    folder.writeDateXml(tasks(task("BirthDay", "B9", QStringLiteral("外婆"), "9",
                                   "<CycleSet>" + set +
                                       "</CycleSet><Calendar>2</Calendar>"
                                       "<Content>1</Content><Music>1</Music>"
                                       "<AlarmBetween>-2</AlarmBetween><SpeakTime>0</SpeakTime>")));
    MonitorProcess monitor(folder);
    EXPECT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("外婆的生日快到了"), true); }, 10s))
        << monitor.output().toStdString();
    EXPECT_FALSE(folder.readFile("Log.ini").value_or("").contains(QStringLiteral("B9")));
}

} // namespace
} // namespace velmora::e2e
