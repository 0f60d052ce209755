// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Many tasks due at once on the real binary: every one rings and is retired, and the monitor
// keeps answering on the session bus meanwhile, a flood of notifications included. The clock
// starts at 07:59:55 on 2026-12-15 (serial 46371); the tasks are due at 08:00:00.

#include "Harness.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <sys/stat.h>
#include <vector>

namespace velmora::e2e {
namespace {

TEST(ManyTasksE2E, FiveHundredAlarmsInOneSecondAllRingAndAreRetiredWhileTheBusIsAnswered) {
    constexpr int Count = 500;
    ProgramFolder folder;
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n");
    for (int i = 0; i < Count; ++i)
        xml += QStringLiteral("<Alarm><GUID>M%1</GUID><Title>同时响起</Title><Date>46371</Date>"
                              "<Time>0.3333333333333333</Time><Cycle>1</Cycle><State>1</State>"
                              "<Content>第 %1 个</Content><Music>1</Music>"
                              "<AlarmBetween>-2</AlarmBetween><SpeakTime>0</SpeakTime></Alarm>\n")
                   .arg(i);
    folder.writeDateXml(xml + QStringLiteral("</Data>\n"));
    folder.writeConfigIni(QStringLiteral("[Convention]\nDouDong=0\n"));

    QElapsedTimer started;
    started.start();
    MonitorProcess monitor(folder);
    ASSERT_TRUE(waitFor([&] { return busNameOwnerPid() == monitor.pid(); }, 5s))
        << monitor.output().toStdString();

    // From before the second until every window is open, the bus is answered within a second.
    qint64 slowest = 0;
    qint64 retiredAt = -1, openAt = -1;
    while ((retiredAt < 0 || openAt < 0) && started.elapsed() < 90000) {
        QElapsedTimer call;
        call.start();
        EXPECT_TRUE(busCall("QzReTabel"));
        slowest = std::max(slowest, call.elapsed());
        if (started.elapsed() < 5500)
            continue;
        if (retiredAt < 0 && folder.readFile("Date.xml")
                                     .value_or(QString())
                                     .count(QStringLiteral("<State>3</State>")) == Count)
            retiredAt = started.elapsed() - 5000;
        if (openAt < 0 && findWindows(QStringLiteral("同时响起")).size() == std::size_t(Count))
            openAt = started.elapsed() - 5000;
    }
    std::printf("after their second: all %d retired at %lld ms, all windows open at %lld ms; "
                "slowest bus answer %lld ms\n",
                Count, static_cast<long long>(retiredAt), static_cast<long long>(openAt),
                static_cast<long long>(slowest));
    EXPECT_GE(retiredAt, 0) << "not every task was retired\n" << monitor.output().toStdString();
    EXPECT_GE(openAt, 0) << "not every alarm window opened";
    // Each answer is timed around a dbus-send of its own, whose start a loaded machine slows:
    // a monitor that stopped answering while the windows open would take many seconds.
    EXPECT_LT(slowest, 2500);
    const QString log = folder.readFile("Log.ini").value_or(QString());
    EXPECT_EQ(log.count(QStringLiteral("=1")), Count);
    EXPECT_TRUE(monitor.isRunning());
}

// Four connections pour some 20000 notifications a second at the monitor while a task comes
// due: the alarm window opens while they still pour in, and afterwards the monitor answers at
// once and runs on. The work of the notifications must never pile up behind them: the monitor
// would ring tens of seconds late, grow without end, and finally read its connection no more.
TEST(ManyTasksE2E, AFloodOfNotificationsNeitherDelaysTheAlarmNorDeafensTheMonitor) {
    ProgramFolder folder;
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n<Alarm><GUID>F</GUID>"
        "<Title>洪水中的闹钟</Title><Date>46371</Date><Time>0.3333333333333333</Time>"
        "<Cycle>1</Cycle><State>1</State><AlarmBetween>-2</AlarmBetween></Alarm>\n");
    // Enough tasks that every schedule build takes a while.
    for (int i = 0; i < 300; ++i)
        xml += QStringLiteral("<Alarm><GUID>D%1</GUID><Title>每天</Title><Date>46300</Date>"
                              "<Time>0.5</Time><Cycle>2</Cycle><CycleSet>1</CycleSet>"
                              "<State>1</State></Alarm>\n")
                   .arg(i);
    folder.writeDateXml(xml + QStringLiteral("</Data>\n"));
    folder.writeConfigIni(QStringLiteral("[Convention]\nDouDong=0\n"));

    QElapsedTimer started; // the alarm is due 5 s from here
    started.start();
    MonitorProcess monitor(folder);
    ASSERT_TRUE(waitFor([&] { return busNameOwnerPid() == monitor.pid(); }, 4s))
        << monitor.output().toStdString();

    std::vector<QDBusConnection> floods;
    for (int i = 0; i < 4; ++i) {
        floods.push_back(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                       QStringLiteral("flood%1").arg(i)));
        ASSERT_TRUE(floods.back().isConnected());
    }
    const QString methods[] = {"QzReLoadData", "QzReSet", "QzReTabel"};
    qint64 sent = 0, seenAt = -1;
    QElapsedTimer polled;
    polled.start();
    while (started.elapsed() < 10000) {
        for (int i = 0; i < 20; ++i, ++sent) {
            // Sent without waiting for a reply, as fast as the connections take them.
            floods[sent % 4].send(QDBusMessage::createMethodCall(
                "com.velmora.TikoraJk", "/TikoraJk", "com.velmora.TikoraJk", methods[sent % 3]));
        }
        QCoreApplication::processEvents();
        if (seenAt < 0 && polled.elapsed() >= 100) {
            polled.restart();
            if (windowTitleExists(QStringLiteral("洪水中的闹钟"), true))
                seenAt = started.elapsed();
        }
        QThread::usleep(1000);
    }
    for (QDBusConnection& flood : floods)
        QDBusConnection::disconnectFromBus(flood.name());
    std::printf("%lld notifications sent; the alarm due at 5000 ms opened at %lld ms\n",
                static_cast<long long>(sent), static_cast<long long>(seenAt));
    EXPECT_GE(seenAt, 0) << "the alarm did not open while the notifications poured in";
    QElapsedTimer answer;
    answer.start();
    EXPECT_TRUE(busCall("QzReTabel"));
    EXPECT_LT(answer.elapsed(), 2500);
    // What the monitor keeps once the flood is over (the benchmark's figure; not a test of it).
    QThread::sleep(3);
    QFile status(QStringLiteral("/proc/%1/status").arg(monitor.pid()));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:") || line.startsWith("VmHWM:"))
                std::printf("monitor after the flood: %s\n", line.simplified().constData());
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_FALSE(monitor.standardError().contains(QStringLiteral("QSocketNotifier")))
        << monitor.output().toStdString();
}

// FIFOs in place of the settings and the log never hang the monitor: they read as empty, and
// the alarm rings at its second. A FIFO in place of the task file is reported, and the monitor
// runs on.
TEST(ManyTasksE2E, FifosInPlaceOfItsFilesNeverHangTheMonitor) {
    ProgramFolder settingsFifos;
    settingsFifos.writeDateXml(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data><Alarm><GUID>F1</GUID>"
        "<Title>管道之后</Title><Date>46371</Date><Time>0.3333333333333333</Time>"
        "<Cycle>1</Cycle><State>1</State><AlarmBetween>-2</AlarmBetween></Alarm></Data>\n"));
    for (const char* name : {"Config.ini", "Log.ini"}) {
        settingsFifos.removeFile(QString::fromLatin1(name));
        ASSERT_EQ(::mkfifo(QFile::encodeName(settingsFifos.filePath(name)).constData(), 0600), 0);
    }
    MonitorProcess monitor(settingsFifos);
    EXPECT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("管道之后"), true); }, 15s))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning());
    monitor.stop();

    ProgramFolder taskFifo;
    taskFifo.removeFile(QStringLiteral("Date.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(taskFifo.filePath("Date.xml")).constData(), 0600), 0);
    MonitorProcess second(taskFifo);
    EXPECT_TRUE(waitFor([&] { return busNameOwnerPid() == second.pid(); }, 10s))
        << second.output().toStdString();
    EXPECT_TRUE(busCall("QzReLoadData"));
    EXPECT_TRUE(second.isRunning());
}

// A FIFO or a link to a device as the holiday schedule, at start and put there while the monitor
// runs (then QzReSet): the monitor never waits on it, answers on the bus and rings its alarms.
TEST(ManyTasksE2E, AHolidayScheduleThatIsNoFileNeverStopsTheMonitor) {
    ProgramFolder folder;
    folder.writeDateXml(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data><Alarm><GUID>H1</GUID>"
        "<Title>节假日管道一</Title><Date>46371</Date><Time>0.3333333333333333</Time>"
        "<Cycle>1</Cycle><State>1</State><AlarmBetween>-2</AlarmBetween></Alarm>"
        "<Alarm><GUID>H2</GUID><Title>节假日管道二</Title><Date>46371</Date>"
        "<Time>0.3333912037037037</Time><Cycle>1</Cycle><State>1</State>"
        "<AlarmBetween>-2</AlarmBetween></Alarm></Data>\n"));
    const QByteArray holidays = QFile::encodeName(folder.filePath("Holidays.txt"));
    ASSERT_EQ(::mkfifo(holidays.constData(), 0600), 0);
    MonitorOptions options;
    options.fakeStart =
        "2026-12-15 07:59:58"; // the first alarm is due at 08:00:00, the second at :05
    MonitorProcess monitor(folder, options);
    EXPECT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("节假日管道一"), true); }, 15s))
        << monitor.output().toStdString();
    for (const bool fifo : {false, true}) {
        ASSERT_EQ(::unlink(holidays.constData()), 0);
        ASSERT_EQ(fifo ? ::mkfifo(holidays.constData(), 0600)
                       : ::symlink("/dev/zero", holidays.constData()),
                  0);
        QElapsedTimer answer;
        answer.start();
        EXPECT_TRUE(busCall("QzReSet")) << fifo;
        EXPECT_LT(answer.elapsed(), 3000) << fifo;
    }
    EXPECT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("节假日管道二"), true); }, 20s))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning());
}

} // namespace
} // namespace velmora::e2e
