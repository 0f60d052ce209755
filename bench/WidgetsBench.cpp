// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The desktop widgets' cost: CPU (the monitor's and the X server's) and resident memory of the
// idle monitor with all three widgets open, against the same monitor without them, in one run.
//
//   widgets_bench [seconds]   (needs Xvfb; the monitor is taken from the dist folder)
#include "Resident.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// User and system CPU time of a process so far, in seconds.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name (which may hold blanks) in parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) / ticks;
}

struct Measure {
    double monitorCpu = 0; // percent of one core
    double serverCpu = 0;
    double rssMb = 0;
};

Measure measure(const QString& folder, const QByteArray& config, qint64 server, int seconds) {
    QFile ini(folder + "/Config.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write(config);
    ini.close();
    QProcess monitor;
    monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    monitor.start(folder + "/TikoraJk", {});
    monitor.waitForStarted();
    QThread::msleep(4000); // start-up done, first paints over
    const double m0 = cpuSeconds(monitor.processId()), s0 = cpuSeconds(server);
    QThread::msleep(seconds * 1000);
    Measure result;
    result.monitorCpu = (cpuSeconds(monitor.processId()) - m0) * 100 / seconds;
    result.serverCpu = (cpuSeconds(server) - s0) * 100 / seconds;
    result.rssMb = residentKb(QString::number(monitor.processId())) / 1024.0;
    monitor.terminate();
    monitor.waitForFinished(5000);
    QThread::msleep(300);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;

    // A display of our own: Xvfb writes the number of the one it found free to its output.
    QProcess xvfb;
    xvfb.setStandardErrorFile(QProcess::nullDevice());
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QByteArray number;
    for (int i = 0; i < 75 && !number.contains('\n') && xvfb.state() != QProcess::NotRunning; ++i) {
        xvfb.waitForReadyRead(200);
        number += xvfb.readAllStandardOutput();
    }
    const QByteArray display = ":" + number.trimmed();
    if (number.trimmed().isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", display);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    QTemporaryDir folder;
    QFile::copy(QStringLiteral(VELMORA_DIST_DIR "/TikoraJk"), folder.filePath("TikoraJk"));
    QFile tasks(folder.filePath("Date.xml"));
    tasks.open(QIODevice::WriteOnly);
    tasks.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data></Data>\n");
    tasks.close();
    qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());

    const QByteArray off = "[TableClock]\nopen=0\n[TableCountDown]\nopen=0\n[NumClock]\nopen=0\n"
                           "[SpeakTime]\nWay=4\n";
    const QByteArray on = "[SpeakTime]\nWay=4\n";
    const Measure without = measure(folder.path(), off, xvfb.processId(), seconds);
    const Measure with = measure(folder.path(), on, xvfb.processId(), seconds);
    std::printf(
        "without widgets: monitor %.2f %%, X server %.2f %% of one core, %.1f MB resident\n",
        without.monitorCpu, without.serverCpu, without.rssMb);
    std::printf(
        "with all three:  monitor %.2f %%, X server %.2f %% of one core, %.1f MB resident\n",
        with.monitorCpu, with.serverCpu, with.rssMb);
    std::printf("the widgets' share: %.2f %% of one core in all, %.1f MB more resident memory\n",
                with.monitorCpu + with.serverCpu - without.monitorCpu - without.serverCpu,
                with.rssMb - without.rssMb);

    xvfb.terminate();
    xvfb.waitForFinished(3000);
    return 0;
}
