// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Peak memory of the manager's commands and of the monitor over large task files (a measuring
// program, not a Google Benchmark): each runs as a child process whose peak resident size
// (getrusage of the child) is printed beside the task file's size, against the goal of about 3
// times the file, and beside the floor: a program that only loads the file and holds it (the
// parsed document is the text itself plus one node of the parser for each element, which for
// tasks of short fields is about 2.4 times the text).
//
//   QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy build/bench/memory_bench [tasks ...]
//   (default 100000 300000; 1000000 takes a few minutes)
//
// What the monitor holds depends on the day and the hour: the weekday tasks have rows from
// Monday to Friday, and what fell due since midnight is listed as missed. Late on a Monday
// most of them are (a quarter of the tasks at 23:30):
//   faketime '2026-12-21 23:30:00' build/bench/memory_bench 100000
#include "Resident.h"
#include "core/DateTimeSerial.h"
#include "core/TaskFile.h"
#include "monitor/MainForm.h"
#include "monitor/actions/MissWork.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace velmora;

namespace {

constexpr double Goal = 3.0;

QByteArray field(const char* name, const QString& value) {
    return QByteArray("    <") + name + '>' + value.toUtf8() + "</" + name + ">\n";
}

// Tasks of the usual kinds, a tenth of them missed today.
QByteArray makeTaskFile(int count) {
    const QDate today = QDate::currentDate();
    const double day = daySerial(today);
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n";
    xml.reserve(qsizetype(count) * 420);
    for (int n = 0; n < count; ++n) {
        QString cycle = QStringLiteral("1"), set, date = formatNumber(day + 1 + n % 300);
        const double time = (n % 10 == 0) ? 0.0 : double((n * 7919 + 6 * 3600) % 86400) / 86400.0;
        switch (n % 4) {
        case 1:
            cycle = QStringLiteral("5");
            set = QStringLiteral("12345");
            break;
        case 2:
            cycle = QStringLiteral("6");
            set = QStringLiteral("%1").arg(1 + n % 28, 2, 10, QLatin1Char('0'));
            break;
        case 3:
            cycle = QStringLiteral("2");
            set = QString::number(1 + n % 30);
            date = formatNumber(day - n % 365);
            break;
        default:
            break;
        }
        xml += "  <Alarm>\n" +
               field("GUID", QStringLiteral("2026%1").arg(n, 13, 10, QLatin1Char('0'))) +
               field("Title", QStringLiteral("提醒事项 %1").arg(n)) + field("Date", date) +
               field("Time", formatNumber(time)) + field("Cycle", cycle) + field("CycleSet", set) +
               field("State", QStringLiteral("1")) + field("Content", QStringLiteral("该做的事")) +
               field("Music", QStringLiteral("1")) + field("AlarmBetween", QStringLiteral("-3")) +
               field("SpeakTime", QStringLiteral("0")) + "  </Alarm>\n";
    }
    return xml + "</Data>\n";
}

struct Peak {
    long kb = -1;
    double seconds = 0;
    int status = -1;
};

// Runs a program to its end with its output thrown away; its peak resident size.
Peak runChild(const std::vector<QByteArray>& argv) {
    std::vector<char*> args;
    for (const QByteArray& a : argv)
        args.push_back(const_cast<char*>(a.constData()));
    args.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execv(args[0], args.data());
        _exit(127);
    }
    Peak peak;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        peak.kb = usage.ru_maxrss;
        peak.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    peak.seconds = clock.nsecsElapsed() / 1e9;
    return peak;
}

void print(const char* what, const Peak& peak, qint64 fileBytes, bool floor = false) {
    const double mb = peak.kb / 1024.0;
    const double ratio = peak.kb * 1024.0 / double(fileBytes);
    std::printf("  %-26s peak %8.1f MB  %5.2fx the file  (%6.1f s, exit %d)   ", what, mb, ratio,
                peak.seconds, peak.status);
    if (floor)
        std::printf("(the floor)\n");
    else
        std::printf("goal <= %.0fx  %s\n", Goal, ratio <= Goal ? "ok" : "MISSED");
}

// The monitor's main window over the folder until its missed-task listing is done.
int monitorChild(int argc, char** argv, const QString& folder) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TForm1 form(SystemClock::instance(), folder);
    if (!form.FormCreate())
        return 1;
    QElapsedTimer run;
    run.start();
    while (form.listingMissedTasks() && run.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // What it holds from then on, for as long as the missed-tasks window stays open.
    const long held = residentKb();
    const qint64 bytes = QFileInfo(folder + QStringLiteral("Date.xml")).size();
    std::fprintf(stderr, "  %-26s held %8.1f MB  %5.2fx the file  (%d rows in the missed list)\n",
                 "monitor (after listing)", held / 1024.0, held * 1024.0 / double(bytes),
                 form.missWindow() ? form.missWindow()->rowCount() : 0);
    delete form.missWindow();
    return 0;
}

// The floor: the task file loaded and held, as every command and the monitor hold it, in a
// program of Qt Core alone.
int loadChild(const QString& path) {
    TaskFile file(path);
    return file.load() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--monitor")
        return monitorChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && QByteArray(argv[1]) == "--load")
        return loadChild(QString::fromLocal8Bit(argv[2]));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    // No bus: the commands' notifications to the monitor go nowhere, at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {100000, 300000};
    const QByteArray self = QFile::decodeName(argv[0]).toLocal8Bit();
    const QByteArray tikora = VELMORA_TIKORA;

    for (const int count : sizes) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Date.xml"));
        {
            QFile file(path);
            const QByteArray xml = makeTaskFile(count);
            if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
                return 1;
            QFile config(dir.filePath(QStringLiteral("Config.ini")));
            const QByteArray settings =
                "[Server]\nUpdate=http://127.0.0.1:9\nSite=http://127.0.0.1:9\n[TableClock]\n"
                "open=0\n[TableCountDown]\nopen=0\n[NumClock]\nopen=0\n[SpeakTime]\nWay=4\n"
                "[Convention]\nMissWork=0\n";
            if (!config.open(QIODevice::WriteOnly) || config.write(settings) != settings.size())
                return 1;
        }
        const qint64 bytes = QFile(path).size();
        const QByteArray folder = dir.path().toLocal8Bit();
        std::printf("%d tasks, task file %.1f MB\n", count, bytes / 1048576.0);
        print("floor: the file loaded", runChild({self, "--load", path.toLocal8Bit()}), bytes,
              true);
        print("Tikora list", runChild({tikora, "list", "--folder", folder}), bytes);
        print("Tikora list --json", runChild({tikora, "list", "--json", "--folder", folder}),
              bytes);
        print("Tikora add",
              runChild({tikora, "add", "alarm", "--time", "08:00", "--daily", "--title", "新任务",
                        "--folder", folder}),
              bytes);
        print("monitor (start, missed)", runChild({self, "--monitor", folder + '/'}), bytes);
    }
    return 0;
}
