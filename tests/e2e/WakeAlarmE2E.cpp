// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Waking the computer for an alarm, on the real monitor: a stand-in logind on a private system
// bus hands out the delay lock and announces the sleep and the wake, and a fake pkexec first in
// PATH records how the wake alarm helper is asked (and refuses or hangs when told to). Nothing
// here reaches the real logind, pkexec or hardware clock. The clock starts on Tuesday
// 2026-12-15 (serial 46371) at 06:00.

#include "Harness.h"
#include "support/PrivateSystemBus.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

namespace velmora::e2e {
namespace {

const QString MonitorTitle = QStringLiteral("Velmora电脑闹钟任务监控");

QString alarmAt(const QString& guid, const QString& time, const QString& wake) {
    return QStringLiteral("<Alarm><GUID>%1</GUID><Title>起床</Title><Date>46371</Date>"
                          "<Time>%2</Time><Cycle>1</Cycle><State>1</State><Music>1</Music>"
                          "<AlarmBetween>-2</AlarmBetween><SpeakTime>0</SpeakTime>"
                          "<Content>x</Content>%3</Alarm>\n")
        .arg(guid, time, wake);
}

QString tasks(const QString& body) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n") + body +
           QStringLiteral("</Data>\n");
}

// 07:30:00 today, waking the computer.
const QString WakingAlarm = alarmAt("W1", "0.3125", "<Wake>1</Wake>");

qint64 epochAt(const QTime& time) {
    return QDateTime(QDate(2026, 12, 15), time, QTimeZone("Asia/Shanghai")).toSecsSinceEpoch();
}

// The stand-in logind (tests/support/standin-logind.py), which watches the fake pkexec's record
// at the moment the sleep may begin.
class StandInLogind {
public:
    explicit StandInLogind(const QString& watchFile) {
        if (!bus_.running())
            throw std::runtime_error("cannot start a private system bus");
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments({QStringLiteral(VELMORA_TESTS_SUPPORT "/standin-logind.py"),
                               bus_.address(), watchFile});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(5000) || line(10s) != "ready")
            throw std::runtime_error("cannot start the stand-in logind");
    }
    ~StandInLogind() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(2000))
            process_.kill();
        process_.waitForFinished(2000);
    }
    QString address() const { return bus_.address(); }
    void say(const char* what) {
        process_.write(QByteArray(what) + '\n');
        process_.waitForBytesWritten(1000);
    }
    // The next line it prints; empty when none comes within the deadline.
    QString line(std::chrono::milliseconds deadline) {
        QElapsedTimer waited;
        waited.start();
        while (!process_.canReadLine() && waited.elapsed() < deadline.count())
            process_.waitForReadyRead(50);
        return process_.canReadLine() ? QString::fromUtf8(process_.readLine()).trimmed()
                                      : QString();
    }
    // The next line that begins with `prefix`, skipping others.
    QString lineStarting(const QString& prefix, std::chrono::milliseconds deadline) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < deadline.count()) {
            const QString next = line(deadline - std::chrono::milliseconds(waited.elapsed()));
            if (next.startsWith(prefix))
                return next;
        }
        return {};
    }
    // Announces the sleep; returns what it printed once the sleep may begin: "released MS" or
    // "timeout", then "watch TEXT".
    std::pair<QString, QString> sleep() {
        say("sleep");
        const QString outcome = lineStarting(QStringLiteral("released"), 8s);
        return {outcome.isEmpty() ? QStringLiteral("timeout") : outcome,
                outcome.isEmpty() ? QString() : line(1s)};
    }

private:
    test::PrivateBus bus_;
    QProcess process_;
};

// A program folder with a fake pkexec first in PATH that appends "ARGUMENTS" to pkexec.log, and
// refuses ("refuse") or hangs ("hang") as pkexec.mode says. The helper beside the monitor is a
// placeholder that is never run.
class WakeFolder {
public:
    WakeFolder() {
        writeProgram("pkexec",
                     "#!/bin/sh\n"
                     "here=$(dirname \"$0\")\n"
                     "echo \"$*\" >> \"$here/pkexec.log\"\n"
                     "case \"$(cat \"$here/pkexec.mode\" 2>/dev/null)\" in\n"
                     "refuse) echo 'Error executing command as another user: Not authorized' "
                     ">&2; exit 127 ;;\n"
                     "hang) exec sleep 30 ;;\n"
                     "esac\n");
        writeProgram("velmora-wakealarm", "#!/bin/sh\nexit 99\n");
    }
    ProgramFolder& folder() { return folder_; }
    QString helper() const { return folder_.filePath("velmora-wakealarm"); }
    QString log() const { return folder_.filePath("pkexec.log"); }
    QStringList calls() const {
        const std::optional<QString> text = folder_.readFile("pkexec.log");
        return text ? text->split(u'\n', Qt::SkipEmptyParts) : QStringList();
    }
    void setMode(const QString& mode) { folder_.writeFile("pkexec.mode", mode); }

    std::unique_ptr<MonitorProcess> start(StandInLogind& logind,
                                          const QProcessEnvironment& extraEnv = {}) {
        MonitorOptions options;
        options.extraEnv = extraEnv;
        options.fakeStart = "2026-12-15 06:00:00";
        options.extraEnv.insert("DBUS_SYSTEM_BUS_ADDRESS", logind.address());
        options.extraEnv.insert("PATH", folder_.path() + QStringLiteral(":/usr/bin:/bin"));
        auto monitor = std::make_unique<MonitorProcess>(folder_, options);
        // Running once it holds its delay lock.
        const QString lock = logind.lineStarting(QStringLiteral("inhibit"), 10s);
        if (lock != QStringLiteral("inhibit sleep|Velmora电脑闹钟|睡眠前设置闹钟的唤醒时间|delay"))
            throw std::runtime_error("the monitor took no delay lock: " + lock.toStdString() +
                                     "\n" + monitor->output().toStdString());
        return monitor;
    }

private:
    void writeProgram(const QString& name, const char* text) {
        folder_.writeFile(name, QString::fromUtf8(text));
        QFile(folder_.filePath(name))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ProgramFolder folder_;
};

TEST(WakeAlarmE2E, TheWakeAlarmIsSetBeforeTheSleepAndClearedAfterIt) {
    WakeFolder wake;
    wake.folder().writeDateXml(tasks(alarmAt("N1", "0.3", "") + WakingAlarm));
    StandInLogind logind(wake.log());
    const auto monitor = wake.start(logind);

    const auto [outcome, seen] = logind.sleep();
    const QString set = wake.helper() + QStringLiteral(" set %1").arg(epochAt(QTime(7, 29)));
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("released"))) << monitor->output().toStdString();
    // The helper was asked for 07:29:00 before the lock was let go.
    EXPECT_EQ(seen, QStringLiteral("watch ") + set);

    // Awake: that alarm is cleared, and the lock taken again for the next sleep.
    logind.say("wake");
    EXPECT_EQ(logind.lineStarting(QStringLiteral("inhibit"), 5s).section(u'|', 3),
              QStringLiteral("delay"));
    ASSERT_TRUE(waitFor([&] { return wake.calls().size() == 2; }, 5s))
        << wake.calls().join(u'\n').toStdString();
    EXPECT_EQ(wake.calls().at(1),
              wake.helper() + QStringLiteral(" clear %1").arg(epochAt(QTime(7, 29))));

    // A waking task added while awake is found at the next sleep.
    wake.folder().writeDateXml(
        tasks(WakingAlarm + alarmAt("W2", "0.2916666666666667", "<Wake>1</Wake>"))); // 07:00
    const auto [again, seenAgain] = logind.sleep();
    EXPECT_TRUE(again.startsWith(QStringLiteral("released")));
    EXPECT_TRUE(seenAgain.endsWith(QStringLiteral(" set %1").arg(epochAt(QTime(6, 59)))))
        << seenAgain.toStdString();
    EXPECT_FALSE(windowTitleExists(MonitorTitle, true)) << "nothing to tell";
}

// Installed system-wide, the tasks lie in the user's data folder and the helper beside the monitor.
TEST(WakeAlarmE2E, ASystemInstallAsksTheHelperBesideTheMonitor) {
    WakeFolder wake;
    wake.folder().writeFile("system-install", "installed system-wide\n");
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.filePath("data/velmora")));
    QFile file(home.filePath("data/velmora/Date.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tasks(WakingAlarm).toUtf8());
    file.close();
    QProcessEnvironment env;
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    StandInLogind logind(wake.log());
    const auto monitor = wake.start(logind, env);

    const auto [outcome, seen] = logind.sleep();
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("released"))) << monitor->output().toStdString();
    EXPECT_EQ(seen, QStringLiteral("watch ") + wake.helper() +
                        QStringLiteral(" set %1").arg(epochAt(QTime(7, 29))));
}

TEST(WakeAlarmE2E, WithoutAWakingTaskNothingIsSet) {
    WakeFolder wake;
    wake.folder().writeDateXml(tasks(alarmAt("N1", "0.3125", "<Wake>0</Wake>")));
    StandInLogind logind(wake.log());
    const auto monitor = wake.start(logind);

    const auto [outcome, seen] = logind.sleep();
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("released"))) << monitor->output().toStdString();
    EXPECT_EQ(seen, QStringLiteral("watch -"));
    logind.say("wake");
    EXPECT_FALSE(logind.lineStarting(QStringLiteral("inhibit"), 5s).isEmpty());
    EXPECT_TRUE(wake.calls().isEmpty()) << "nothing set, nothing to clear";
}

TEST(WakeAlarmE2E, ARefusedHelperIsToldOnceAndRecordedForTheManager) {
    WakeFolder wake;
    wake.setMode("refuse");
    wake.folder().writeDateXml(tasks(WakingAlarm));
    StandInLogind logind(wake.log());
    const auto monitor = wake.start(logind);

    for (int sleep = 0; sleep < 2; ++sleep) {
        SCOPED_TRACE(sleep);
        const auto [outcome, seen] = logind.sleep();
        EXPECT_TRUE(outcome.startsWith(QStringLiteral("released")))
            << monitor->output().toStdString();
        logind.say("wake");
        EXPECT_FALSE(logind.lineStarting(QStringLiteral("inhibit"), 5s).isEmpty());
        ASSERT_TRUE(waitFor([] { return windowTitleExists(MonitorTitle, true); }, 5s));
    }
    QThread::msleep(500);
    EXPECT_EQ(findWindows(MonitorTitle, true).size(), 1u) << "told once a run";
    EXPECT_EQ(wake.calls().size(), 2) << "a refused alarm is not cleared";
    // The reason, for the manager to show beside the flag.
    QFile recorded(wake.folder().runtimeDir() + QStringLiteral("/velmora-wake.txt"));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const QString reason = QString::fromUtf8(recorded.readAll());
    EXPECT_TRUE(reason.contains(QStringLiteral("Not authorized"))) << reason.toStdString();
}

TEST(WakeAlarmE2E, AHelperThatHangsStillLetsTheSleepGoOn) {
    WakeFolder wake;
    wake.setMode("hang");
    wake.folder().writeDateXml(tasks(WakingAlarm));
    StandInLogind logind(wake.log());
    const auto monitor = wake.start(logind);

    const auto [outcome, seen] = logind.sleep();
    // Let go after the helper's deadline, well before logind's own.
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("released"))) << outcome.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral(" set "))) << seen.toStdString();
    // It may still have set the alarm: cleared after the wake all the same.
    wake.setMode(QString());
    logind.say("wake");
    ASSERT_TRUE(waitFor([&] { return wake.calls().size() == 2; }, 5s));
    EXPECT_TRUE(wake.calls().at(1).contains(QStringLiteral(" clear ")));
    EXPECT_TRUE(monitor->isRunning());
}

// Awake again before the helper answered (a sleep that failed, or a very short one): what the
// helper may still set is cleared once it has answered, and the lock is taken again.
TEST(WakeAlarmE2E, AWakeBeforeTheHelperAnsweredStillClearsAndLocksAgain) {
    WakeFolder wake;
    wake.setMode("hang");
    wake.folder().writeDateXml(tasks(WakingAlarm));
    StandInLogind logind(wake.log());
    const auto monitor = wake.start(logind);

    logind.say("sleep");
    ASSERT_TRUE(waitFor([&] { return wake.calls().size() == 1; }, 5s));
    wake.setMode(QString());
    logind.say("wake");
    EXPECT_TRUE(logind.lineStarting(QStringLiteral("released"), 8s).startsWith("released"));
    EXPECT_FALSE(logind.lineStarting(QStringLiteral("inhibit"), 5s).isEmpty());
    ASSERT_TRUE(waitFor([&] { return wake.calls().size() == 2; }, 5s));
    EXPECT_EQ(wake.calls().at(1),
              wake.helper() + QStringLiteral(" clear %1").arg(epochAt(QTime(7, 29))));
}

} // namespace
} // namespace velmora::e2e
