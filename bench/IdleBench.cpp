// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The idle monitor against a bare Qt tray program with a one-second timer, in one run: both
// start side by side on a virtual display of their own with a small tray host and a private
// session bus; after they have settled, their resident memory and how often their threads wake
// (voluntary context switches of every thread: each time a thread goes to sleep it has woken
// once; involuntary ones are preemptions by other programs on a busy machine, not wake-ups)
// are read over a window.
//
//   idle_bench [seconds] [monitor]
//       seconds: the measuring window (default 30); monitor: the monitor's executable
//       (default: the one in the dist folder). Needs Xvfb, trayer and dbus-daemon.
#include "Resident.h"
#include "Servers.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Context switches so far of each thread of a process, by thread id, with the thread's name.
struct ThreadCount {
    QString name;
    qint64 switches = 0;
};
QMap<QString, ThreadCount> threadSwitches(qint64 pid) {
    QMap<QString, ThreadCount> threads;
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(base + QLatin1Char('/') + tid + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        ThreadCount count;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                count.name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:"))
                count.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        threads.insert(tid, count);
    }
    return threads;
}

// Wake-ups a second of a process over the window, in all and thread by thread (by name).
struct Wakes {
    double total = 0;
    QMap<QString, double> byName;
    int threads = 0;
};
Wakes wakesBetween(const QMap<QString, ThreadCount>& before,
                   const QMap<QString, ThreadCount>& after, double seconds) {
    Wakes wakes;
    wakes.threads = int(after.size());
    for (auto it = after.begin(); it != after.end(); ++it) {
        const qint64 delta = it->switches - before.value(it.key()).switches;
        wakes.total += delta / seconds;
        wakes.byName[it->name] += delta / seconds;
    }
    return wakes;
}

// CPU time so far of a process (user and system, all threads), in clock ticks.
qint64 cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int window = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    const QString monitorProgram =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(VELMORA_DIST_DIR "/TikoraJk");
    // Start-up, the first warm-up, an audio output's rest and the one update check 15 s after
    // start (it writes CheckDate).
    constexpr int SettleSeconds = 20;

    QProcess xvfb;
    const QString display =
        startServer(xvfb, QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1280x800x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (display.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QProcess bus;
    const QString busAddress =
        startServer(bus, QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=" VELMORA_BUS_CONFIG),
                     QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (busAddress.isEmpty()) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return 1;
    }

    QTemporaryDir folder; // the tray host's runtime folder
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));

    QProcess trayer;
    trayer.setProcessEnvironment(env);
    trayer.start(QStringLiteral("trayer"), {});
    trayer.waitForStarted();
    QThread::msleep(500);

    // The monitor as a user keeps it: a daily alarm, already handled today so that nothing is
    // listed as missed and no window opens; the dispatcher runs every second. `config` is the
    // content of its Config.ini.
    const auto startMonitor = [&](QProcess& monitor, QTemporaryDir& folder,
                                  const QByteArray& config) {
        QFile::copy(monitorProgram, folder.filePath(QStringLiteral("TikoraJk")));
        const auto write = [&](const char* name, const QByteArray& bytes) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        write("Date.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
              "<Alarm><GUID>IDLE1</GUID><Title>起床</Title><Date>46000</Date>"
              "<Time>0.125</Time><Cycle>2</Cycle><CycleSet>1</CycleSet><State>1</State>"
              "<AlarmBetween>-1</AlarmBetween><SpeakTime>0</SpeakTime></Alarm>\n</Data>\n");
        write("Log.ini", "[" +
                             QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLatin1() +
                             "]\nIDLE1=1\n");
        if (!config.isEmpty())
            write("Config.ini", config);
        QProcessEnvironment own = env;
        own.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
        monitor.setProcessEnvironment(own);
        monitor.setProcessChannelMode(QProcess::ForwardedChannels);
        monitor.start(folder.filePath(QStringLiteral("TikoraJk")), {});
        return monitor.waitForStarted();
    };

    QProcess bare;
    bare.setProcessEnvironment(env);
    bare.setProcessChannelMode(QProcess::ForwardedChannels);
    bare.start(QStringLiteral(VELMORA_TRAY_IDLE), {});
    if (!bare.waitForStarted())
        return 1;

    struct Row {
        const char* name;
        long kb = 0;
        Wakes wakes;
        double cpuMs = 0; // over the window
    };
    std::vector<Row> rows;
    bool allRan = true;
    // Side by side with the bare program: the monitor with its default settings, then with
    // the automatic time announcement off (its own timer ticks once a second). The desktop
    // widgets are closed in both: they are clocks the user chose to watch, which repaint every
    // second or tenth of a second (widgets_bench measures them).
    const QByteArray noWidgets = "[TableClock]\nopen=0\n[TableCountDown]\nopen=0\n"
                                 "[NumClock]\nopen=0\n";
    const std::pair<const char*, QByteArray> variants[] = {
        {"monitor", noWidgets}, {"monitor, no announcing", noWidgets + "[SpeakTime]\nWay=4\n"}};
    for (const auto& [name, config] : variants) {
        QTemporaryDir monitorFolder;
        QProcess monitor;
        if (!startMonitor(monitor, monitorFolder, config)) {
            std::fprintf(stderr, "the monitor did not start\n");
            return 1;
        }
        QThread::sleep(SettleSeconds);
        const auto bareBefore = threadSwitches(bare.processId());
        const auto monitorBefore = threadSwitches(monitor.processId());
        const qint64 bareCpu = cpuTicks(bare.processId());
        const qint64 monitorCpu = cpuTicks(monitor.processId());
        QThread::sleep(window);
        const double msPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
        rows.push_back({"bare tray program", residentKb(QString::number(bare.processId())),
                        wakesBetween(bareBefore, threadSwitches(bare.processId()), window),
                        double(cpuTicks(bare.processId()) - bareCpu) * msPerTick});
        rows.push_back({name, residentKb(QString::number(monitor.processId())),
                        wakesBetween(monitorBefore, threadSwitches(monitor.processId()), window),
                        double(cpuTicks(monitor.processId()) - monitorCpu) * msPerTick});
        allRan =
            allRan && bare.state() == QProcess::Running && monitor.state() == QProcess::Running;
        monitor.terminate();
        monitor.waitForFinished(3000);
    }

    std::printf("idle over %d s, after %d s of settling\n", window, SettleSeconds);
    std::printf("  %-24s %10s %11s %8s %9s %16s %14s\n", "", "resident", "wake-ups/s", "threads",
                "CPU", "memory vs bare", "wakes vs bare");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const Row& bareRow = rows[i & ~std::size_t(1)];
        std::printf("  %-24s %7.1f MB %11.2f %8d %6.0f ms", row.name, row.kb / 1024.0,
                    row.wakes.total, row.wakes.threads, row.cpuMs);
        if (i % 2 == 1)
            std::printf(" %15.2fx %13.2fx", double(row.kb) / bareRow.kb,
                        row.wakes.total / std::max(bareRow.wakes.total, 0.01));
        std::printf("\n");
        std::printf("      by thread:");
        for (auto it = row.wakes.byName.begin(); it != row.wakes.byName.end(); ++it)
            std::printf(" %s %.2f/s;", qPrintable(it.key()), it.value());
        std::printf("\n");
    }
    const Row& bareRow = rows[0];
    const Row& monitorRow = rows[1];
    std::printf("goal (monitor with its defaults, widgets closed): at most 0.2 wake-ups a second: "
                "%s; CPU at most the bare program's: %s; resident memory at most 1.3x: %s\n",
                monitorRow.wakes.total <= 0.2 ? "met" : "MISSED",
                monitorRow.cpuMs <= bareRow.cpuMs ? "met" : "MISSED",
                monitorRow.kb * 10 <= bareRow.kb * 13 ? "met" : "MISSED");

    for (QProcess* p : {&bare, &trayer, &bus, &xvfb}) {
        p->terminate();
        if (!p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(1000);
        }
    }
    return allRan ? 0 : 1;
}
