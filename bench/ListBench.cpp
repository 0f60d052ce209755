// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// How fast a list of 10,000 tasks comes up, all measured side by side in one run:
//  - the manager's command line `Tikora list` (plain and --json) against a floor: Python's
//    ElementTree reading the same Date.xml and printing one line per task (best of 3 each,
//    the runs of the three taken in turn, output to /dev/null);
//  - the monitor's schedule build (load the task file, then the day table) over 10,000 and
//    100,000 tasks (best of 5);
//  - the manager's window, on the offscreen platform, from its construction until its list
//    holds every task, and until it is shown (best of 3).
// The file holds 2,000 each of one-time alarms on future dates, weekly alarms, monthly alarms
// on the days 1 to 31, lunar birthdays reminded 0 to 3 days ahead, and every-N-days alarms.
//
//   list_bench      (the manager is taken from the dist folder; needs python3)
#include "core/DateTimeSerial.h"
#include "core/TaskFields.h"
#include "core/TaskFile.h"
#include "manager/ManagerWindow.h"
#include "manager/TaskListModel.h"
#include "monitor/schedule/DayTable.h"
#include "platform/Clock.h"
#include "platform/StyleSheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>

using namespace velmora;

namespace {

const QString Tikora = QStringLiteral(VELMORA_TIKORA);

QByteArray field(const char* name, const QString& value) {
    return QByteArray("    <") + name + ">" + value.toHtmlEscaped().toUtf8() + "</" + name + ">\n";
}

// `perKind` tasks of each of the five kinds, the kinds taken in turn, from `today` on.
QByteArray makeTaskFile(int perKind, const QDate& today) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n";
    const double day = daySerial(today);
    const QDateTime made(today, QTime(9, 0));
    const char* const weekdays[] = {"12345", "67", "135", "1234567", "2", "246", "7"};
    for (int i = 0; i < perKind * 5; ++i) {
        const int n = i / 5;
        const char* type = "Alarm";
        QString title, date, cycle, set, window, content, calendar;
        QString ring = QStringLiteral("-1");
        switch (i % 5) {
        case 0: // once, on one of the next 365 days
            title = QStringLiteral("会议 %1").arg(n);
            date = formatNumber(day + 1 + n % 365);
            cycle = QStringLiteral("1");
            content = QStringLiteral("带上第 %1 季度的报表").arg(1 + n % 4);
            ring = QStringLiteral("-2");
            break;
        case 1:
            title = QStringLiteral("早会 %1").arg(n);
            cycle = QStringLiteral("5");
            set = QString::fromLatin1(weekdays[n % 7]);
            content = QStringLiteral("该开早会了");
            break;
        case 2:
            title = QStringLiteral("交房租 %1").arg(n);
            cycle = QStringLiteral("6");
            set = twoDigits(1 + n % 31);
            content = QStringLiteral("本月房租");
            ring = QStringLiteral("5");
            break;
        case 3: // a lunar birthday
            type = "Birthday";
            title = QStringLiteral("亲友 %1").arg(n);
            cycle = QStringLiteral("9");
            set = twoDigits(1 + n % 12) + u'-' + twoDigits(1 + n % 30) + u'-' +
                  QString::number(1940 + n % 70);
            content = QString::number(n % 4);
            calendar = QStringLiteral("2");
            break;
        default: // every 1 to 30 days, from a day in the past year
            title = QStringLiteral("浇花 %1").arg(n);
            date = formatNumber(day - n % 365);
            cycle = QStringLiteral("2");
            set = QString::number(1 + n % 30);
            content = QStringLiteral("阳台的花");
            break;
        }
        // Every fourth repeating task has a validity window of ten years.
        if (cycle != u"1" && n % 4 == 0)
            window = formatNumber(day - 100) + u',' + formatNumber(day + 3650);
        xml += QByteArray("  <") + type + ">\n" +
               field("GUID", makeGuid(made.addMSecs(qint64(i) * 10))) + field("Title", title) +
               field("Date", date) +
               field("Time", formatNumber(double((n * 7919 + 6 * 3600) % 86400) / 86400.0)) +
               field("Cycle", cycle) + field("CycleSet", set) + field("StartStopDate", window) +
               field("State", QStringLiteral("1")) + field("Content", content) +
               field("Music", QStringLiteral("1")) + field("AlarmBetween", ring) +
               field("SpeakTime", QString::number(n % 2)) + field("Calendar", calendar) + "  </" +
               type + ">\n";
    }
    return xml + "</Data>\n";
}

QString writeTaskFile(const QTemporaryDir& dir, int perKind) {
    const QString path = dir.filePath(QStringLiteral("Date.xml"));
    QFile file(path);
    const QByteArray xml = makeTaskFile(perKind, QDate::currentDate());
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.flush())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

const char* const FloorScript = R"(import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
write = sys.stdout.write
for task in root:
    get = lambda name: task.findtext(name) or ''
    write('\t'.join((get('GUID'), task.tag, get('State'), get('Cycle'), get('CycleSet'),
                     get('Date'), get('Time'), get('Title'))) + '\n')
)";

struct Command {
    const char* name;
    QString program;
    QStringList arguments;
    double best = std::numeric_limits<double>::infinity();
};

// Runs a command to its end; the milliseconds from its start, or a negative number when it
// failed. Its output goes to /dev/null unless `output` takes it.
double run(const Command& command, QByteArray* output = nullptr) {
    QProcess process;
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(output ? QProcess::SeparateChannels
                                         : QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(command.program, command.arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s ended with %d: %s\n", command.name, process.exitCode(),
                     process.readAllStandardError().constData());
        return -1;
    }
    return ms;
}

// The best of `runs` timings of `what`, in milliseconds: on the clock, and of this process's
// processor time (which other work on the machine hardly changes).
struct Best {
    double wall = std::numeric_limits<double>::infinity();
    double cpu = std::numeric_limits<double>::infinity();
};

Best bestOf(int runs, const std::function<void()>& what) {
    Best best;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const std::clock_t cpu = std::clock();
        timer.start();
        what();
        best.wall = std::min(best.wall, double(timer.nsecsElapsed()) / 1e6);
        best.cpu = std::min(best.cpu, double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC);
    }
    return best;
}

// One figure: its time, what it is held against, the ratio, and whether the goal is met (the
// ratio at most `most`).
void line(const char* name, double ms, const char* against, double reference, double most,
          const char* goal) {
    const double ratio = ms / reference;
    std::printf("%-30s %8.1f ms   %-5s %7.1f ms   ratio %5.2f   goal %s: %s\n", name, ms, against,
                reference, ratio, goal, ratio <= most ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on every window would hide the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg && !text.contains(u"propagateSizeHints"))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QTemporaryDir bigDir;
    const QString path = writeTaskFile(dir, 2000);
    const QString bigPath = writeTaskFile(bigDir, 20000);
    std::printf("task file: %s (%lld bytes, 10,000 tasks; %lld bytes for 100,000)\n",
                qPrintable(path), QFile(path).size(), QFile(bigPath).size());
    // Other work on the machine slows every figure; the ratios are taken in the same run.
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readLine().constData());
    std::printf("\n");

    // The command line against the floor.
    const QString script = dir.filePath(QStringLiteral("floor.py"));
    {
        QFile out(script);
        if (!out.open(QIODevice::WriteOnly) || out.write(FloorScript) < 0)
            qFatal("cannot write %s", qPrintable(script));
    }
    Command commands[] = {
        {"python3 ElementTree (floor)", QStringLiteral("python3"), {script, path}},
        {"Tikora list", Tikora, {QStringLiteral("list"), QStringLiteral("--folder"), dir.path()}},
        {"Tikora list --json",
         Tikora,
         {QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--folder"),
          dir.path()}},
    };
    // Once each with the output kept: every task is listed, and the files are in the cache.
    for (const Command& command : commands) {
        QByteArray output;
        if (run(command, &output) < 0)
            return 1;
        const qsizetype lines = output.count('\n');
        std::printf("%-30s %lld bytes of output, %lld lines\n", command.name, qint64(output.size()),
                    qint64(lines));
    }
    std::printf("\n");
    for (int round = 0; round < 3; ++round) {
        for (Command& command : commands) {
            const double ms = run(command);
            if (ms < 0)
                return 1;
            command.best = std::min(command.best, ms);
        }
    }
    const double floor = commands[0].best;
    std::printf("%-30s %8.1f ms   (the floor)\n", commands[0].name, floor);
    line("Tikora list", commands[1].best, "floor", floor, 3, "within 3x the floor");
    line("Tikora list --json", commands[2].best, "floor", floor, 3, "within 3x the floor");

    // The monitor's schedule build. Its floor in this run is loading the file alone; the build
    // before the occurrence engine took 2.98 times that (counted in instructions by callgrind
    // over the same 10,000 tasks), and on the machine where it was first measured 16 ms and
    // 200 ms.
    const QDateTime now = QDateTime::currentDateTime();
    constexpr double PreviousRatio = 2.98;
    for (const auto& [name, file, goal, goalText] :
         {std::tuple{"schedule build, 10,000 tasks", path, 16.0, "no slower than 16 ms"},
          std::tuple{"schedule build, 100,000 tasks", bigPath, 200.0, "no slower than 200 ms"}}) {
        const QString taskPath = file; // clang 14 cannot capture a structured binding
        const Best load = bestOf(5, [&] {
            TaskFile tasks(taskPath);
            if (!tasks.load())
                qFatal("%s", qPrintable(tasks.lastError()));
        });
        std::size_t rows = 0;
        std::size_t skipped = 0;
        const Best best = bestOf(5, [&] {
            TaskFile tasks(taskPath);
            if (!tasks.load())
                qFatal("%s", qPrintable(tasks.lastError()));
            const ScheduleBuild build = buildDayTable(tasks, now);
            rows = build.rows.size();
            skipped = build.skipped.size();
        });
        line(name, best.wall, "load", load.wall, PreviousRatio,
             "no slower than the previous build (2.98x loading)");
        line("", best.wall, "goal", goal, 1, goalText);
        std::printf(
            "%-30s %zu rows today and tomorrow, %zu tasks skipped; processor time %.1f ms\n", "",
            rows, skipped, best.cpu);
    }

    // The manager's window, as the program opens it: its style sheet applied first.
    velmora::applyStyleSheet();
    int rows = 0;
    double filled = std::numeric_limits<double>::infinity();
    double shown = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<ManagerWindow>(dir.path() + u'/', SystemClock::instance());
        // The list may also fill through the event loop.
        while (window->model()->rowCount() < 10000 && timer.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        rows = window->model()->rowCount();
        filled = std::min(filled, double(timer.nsecsElapsed()) / 1e6);
        window->show();
        QApplication::processEvents();
        shown = std::min(shown, double(timer.nsecsElapsed()) / 1e6);
    }
    line("manager window, every row", filled, "goal", 1000.0, 1, "within 1 s");
    line("manager window, shown", shown, "goal", 1000.0, 1, "within 1 s");
    std::printf("%-30s %d rows in the list\n", "", rows);
    return rows == 10000 ? 0 : 1;
}
