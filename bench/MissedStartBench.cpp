// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The monitor starting over a task file with 10,000 missed tasks and one alarm due 2 seconds
// after the start (a timing program, not a Google Benchmark): how late the alarm window opens
// after the start of its second (the goal: within 1 s), how long start-up held the event loop,
// and when the missed-tasks window was complete. The monitor's main window runs in this process
// with the system clock, its update server the closed port 127.0.0.1:9.
//
//   SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen build/bench/missed_start_bench [tasks]
#include "core/TaskFields.h"
#include "monitor/MainForm.h"
#include "monitor/actions/Alarm.h"
#include "monitor/actions/MissWork.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

using namespace velmora;

namespace {

constexpr qint64 GoalMs = 1000;

// The moment the first alarm window is shown, in wall-clock milliseconds.
class ShowWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && shownAt < 0 && qobject_cast<TForm2*>(watched))
            shownAt = QDateTime::currentMSecsSinceEpoch();
        return false;
    }
    qint64 shownAt = -1;
};

QByteArray serial(double value) {
    return QByteArray::number(value, 'g', 17);
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int missed = argc > 1 ? std::atoi(argv[1]) : 10000;

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // No widgets and no server beyond this machine.
    write("Config.ini", "[Server]\nUpdate=http://127.0.0.1:9\nSite=http://127.0.0.1:9\n"
                        "[TableClock]\nopen=0\n[TableCountDown]\nopen=0\n[NumClock]\nopen=0\n"
                        "[SpeakTime]\nWay=4\n");

    // Not too close to midnight: the missed tasks are due at 00:00:00 today.
    while (QTime::currentTime() < QTime(0, 0, 5) || QTime::currentTime() > QTime(23, 59, 50))
        QThread::sleep(1);
    const QDateTime start = QDateTime::currentDateTime();
    // The alarm: at the start of the second two seconds from now.
    const QDateTime due =
        QDateTime::fromMSecsSinceEpoch((start.toMSecsSinceEpoch() / 1000 + 2) * 1000);
    const QDate today = start.date();
    const double todaySerial = daySerial(today);
    const double dueTime = due.time().msecsSinceStartOfDay() / 86400000.0;
    QByteArray body;
    body.reserve(missed * 200);
    for (int i = 0; i < missed; ++i)
        body += "<Alarm><GUID>M" + QByteArray::number(i) + "</GUID><Title>每日 " +
                QByteArray::number(i) +
                "</Title><Cycle>2</Cycle><CycleSet>1</CycleSet><Date>45000</Date>"
                "<Time>0</Time><State>1</State><AlarmBetween>-3</AlarmBetween></Alarm>\n";
    body += "<Alarm><GUID>DUE</GUID><Title>到点</Title><Cycle>1</Cycle><Date>" +
            serial(todaySerial) + "</Date><Time>" + serial(dueTime) +
            "</Time><State>1</State><AlarmBetween>-3</AlarmBetween></Alarm>\n";
    write("Date.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n" + body + "</Data>\n");

    ShowWatch watch;
    app.installEventFilter(&watch);
    QElapsedTimer held;
    held.start();
    TForm1 form(SystemClock::instance(), folder.path() + QLatin1Char('/'));
    if (!form.FormCreate()) {
        std::fprintf(stderr, "the monitor did not start\n");
        return 1;
    }
    const qint64 createMs = held.elapsed();
    qint64 listedMs = -1;
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < 8000 && (watch.shownAt < 0 || form.listingMissedTasks())) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (listedMs < 0 && !form.listingMissedTasks())
            listedMs = held.elapsed();
    }
    const int rows = form.missWindow() ? form.missWindow()->rowCount() : 0;
    std::printf("missed tasks at start                %8d\n", missed);
    std::printf("start-up (FormCreate) held the loop  %8lld ms\n", createMs);
    std::printf("missed-tasks window complete after   %8lld ms   (%d rows)\n", listedMs, rows);
    if (watch.shownAt < 0) {
        std::printf(
            "alarm due 2 s after start            never rang within 8 s   goal <= %lld ms\n",
            GoalMs);
        return 1;
    }
    const qint64 late = watch.shownAt - due.toMSecsSinceEpoch();
    std::printf(
        "alarm due 2 s after start rang       %8lld ms after its second   goal <= %lld ms  %s\n",
        late, GoalMs, late <= GoalMs ? "ok" : "MISSED");
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<TForm2*>(window) || qobject_cast<TForm4*>(window))
            delete window;
    return late <= GoalMs ? 0 : 1;
}
