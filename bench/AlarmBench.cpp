// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Times the alarm window and the spoken time inside one process (a timing program, not a
// Google Benchmark): how long an alarm window takes from AlarmWork until it is on screen, how
// much memory ten open alarm windows take, and whether a full spoken time chain keeps the
// user-interface thread free.
//
//   SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen build/bench/alarm_bench
//   Xvfb :N -screen 0 1280x800x24 -nolisten tcp &
//   SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb DISPLAY=:N build/bench/alarm_bench
//
// The windows run with a Config.ini of their own whose update server is 127.0.0.1:9, where
// nothing listens, so their page request fails at once and goes nowhere else. Sound goes
// through the real SDL ringtone channel and clip player; without SDL_AUDIODRIVER the dummy
// driver is taken, which plays in real time and sounds nowhere.
#include "Resident.h"
#include "core/IniFile.h"
#include "core/ServerSettings.h"
#include "monitor/Skin.h"
#include "monitor/actions/Alarm.h"
#include "monitor/actions/AlarmServices.h"
#include "monitor/actions/SnoozeQueue.h"
#include "monitor/actions/TrayBlink.h"
#include "monitor/resources/Clips.h"
#include "monitor/services/SpeakTime.h"
#include "platform/Clock.h"
#include "platform/Sound.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

using namespace velmora;

namespace {

// The update server of every window: a closed port on this machine.
const QString ClosedServer = QStringLiteral("http://127.0.0.1:9");

constexpr int WindowCount = 10;
constexpr int ShowLimitMs = 5000;   // a window not on screen by then counts as never shown
constexpr int SettleMs = 300;       // between two windows, so that each opens on a quiet loop
constexpr int ChainLimitMs = 30000; // a chain not ended by then is reported as such

// Remembers every alarm window that has painted, also while AlarmWork is still running.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (auto* widget = qobject_cast<QWidget*>(watched))
                if (auto* alarm = qobject_cast<TForm2*>(widget->window()))
                    painted.insert(alarm);
        }
        return false;
    }
    QSet<const QWidget*> painted;
};

// Runs the event loop for ms milliseconds.
void processFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(5);
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printSpread(const char* what, const std::vector<double>& ms) {
    std::printf("%-34s min %7.2f  median %7.2f  max %7.2f ms\n", what,
                *std::min_element(ms.begin(), ms.end()), median(ms),
                *std::max_element(ms.begin(), ms.end()));
}

QByteArray readClip(const QString& name) {
    QFile file(voiceClipResource(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A QTimer's lateness against its ideal schedule (tick k is due k intervals after the start),
// and the longest interval between two of its ticks (the start counting as tick 0).
struct LatenessProbe {
    QTimer timer;
    qint64 startNs = 0;
    qint64 lastNs = 0;
    int ticks = 0;
    double maxLateMs = -1e9; // signed: a coarse timer may also fire early
    double maxIntervalMs = 0;

    LatenessProbe(Qt::TimerType type, const QElapsedTimer& clock) {
        timer.setInterval(1000);
        timer.setTimerType(type);
        QObject::connect(&timer, &QTimer::timeout, [this, &clock] {
            const qint64 now = clock.nsecsElapsed();
            ++ticks;
            maxLateMs = std::max(maxLateMs, (now - startNs) / 1e6 - ticks * 1000.0);
            maxIntervalMs = std::max(maxIntervalMs, (now - lastNs) / 1e6);
            lastNs = now;
        });
    }
    void start(const QElapsedTimer& clock) {
        startNs = lastNs = clock.nsecsElapsed();
        timer.start();
    }
};

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures show as they come, also through a pipe
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    IniFile config(folder.filePath(QStringLiteral("Config.ini")));
    config.writeString(QStringLiteral("Server"), QStringLiteral("Update"), ClosedServer);
    config.writeString(QStringLiteral("Server"), QStringLiteral("Site"), ClosedServer);
    // The windows' page must never leave this machine.
    const QUrl page = ServerSettings::read(config).updateUrl(TForm2::GuidePage);
    if (page.host() != QLatin1String("127.0.0.1") || page.port() != 9) {
        std::fprintf(stderr, "the update server is not the closed port: %s\n",
                     qPrintable(page.toString()));
        return 1;
    }

    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    SdlRingtoneChannel ringtone;
    SdlClipPlayer speech;
    TrayBlinker blinker(nullptr);
    SnoozeQueue snooze;

    // 13:47 says a full chain: opening phrase, afternoon, one, o'clock, forty, seven, minutes.
    const ManualClock speakClock(QDateTime(QDate(2024, 5, 17), QTime(13, 47, 0)));
    QTimer chainTimer;
    chainTimer.setInterval(100);
    SpokenTime spoken(speech, chainTimer, readClip, speakClock);

    AlarmServices services{
        ringtone,
        config,
        SystemClock::instance(),
        blinker,
        snooze,
        [&spoken](const QDateTime& moment) { spoken.SpeakTimeAt(moment.time()); },
        readBuiltInRingtone,
        network,
        {},
        {},
        {},
        {},
        {}};
    connectSnoozeQueue(services);

    // What the monitor does before its first alarm: the skin, its hidden main window (a real
    // window, off screen and never shown), the font database, the audio output.
    applySkin();
    QWidget mainWindow;
    mainWindow.move(0, 3000);
    mainWindow.winId();
    QFontDatabase::families();
    const bool audio = audioOutputAvailable();
    processFor(200);

    std::printf("platform %s, audio output %s (SDL_AUDIODRIVER=%s)\n",
                qPrintable(QGuiApplication::platformName()), audio ? "open" : "unavailable",
                qgetenv("SDL_AUDIODRIVER").constData());

    // Ten alarm windows, one by one.
    PaintWatch paints;
    app.installEventFilter(&paints);
    std::vector<double> returnedMs, shownMs;
    std::vector<QPointer<TForm2>> windows;
    int neverShown = 0;
    QElapsedTimer clock;
    clock.start();
    const long rssBefore = residentKb();
    for (int i = 0; i < WindowCount; ++i) {
        const qint64 startNs = clock.nsecsElapsed();
        TForm2* window =
            AlarmWork(services, QStringLiteral("闹钟 %1").arg(i + 1), QDateTime::currentDateTime(),
                      0, TForm2::RingContinuous, QStringLiteral("第%1个闹钟的提醒内容").arg(i + 1),
                      QStringLiteral("1"));
        returnedMs.push_back((clock.nsecsElapsed() - startNs) / 1e6);
        windows.emplace_back(window);
        // On screen: visible and exposed (or already painted), as the platform reports it.
        auto onScreen = [&] {
            const QWindow* handle = window->windowHandle();
            return window->isVisible() &&
                   (paints.painted.contains(window) || (handle && handle->isExposed()));
        };
        while (!onScreen() && (clock.nsecsElapsed() - startNs) / 1000000 < ShowLimitMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!onScreen())
            ++neverShown;
        shownMs.push_back((clock.nsecsElapsed() - startNs) / 1e6);
        processFor(SettleMs);
    }
    processFor(1000);
    const long rssAfter = residentKb();
    app.removeEventFilter(&paints);

    std::printf("\n%d alarm windows (ring mode -1, built-in ringtone); on screen: visible and "
                "exposed or painted\n",
                WindowCount);
    printSpread("AlarmWork returned after", returnedMs);
    printSpread("window on screen after", shownMs);
    std::printf("each window on screen after (ms):");
    for (double ms : shownMs)
        std::printf(" %.1f", ms);
    std::printf("\n");
    if (neverShown > 0)
        std::printf("windows not on screen within %d ms: %d\n", ShowLimitMs, neverShown);
    std::printf("VmRSS before %.1f MB, after %.1f MB: %d windows add %.1f MB\n", rssBefore / 1024.0,
                rssAfter / 1024.0, WindowCount, (rssAfter - rssBefore) / 1024.0);

    for (const QPointer<TForm2>& window : windows)
        if (window)
            window->close();
    processFor(500);
    int stillOpen = 0;
    for (const QPointer<TForm2>& window : windows)
        stillOpen += window ? 1 : 0;
    if (stillOpen > 0)
        std::printf("windows not destroyed after closing: %d\n", stillOpen);

    // The spoken time chain, with 1-second timers running meanwhile. A precise timer shows what
    // the thread allows. A coarse one (as most of the monitor's timers are) is moved by Qt itself
    // by up to 5% of its interval at every tick, to wake together with other timers, so against
    // its first schedule it drifts by design; its longest interval is the figure to read. A 5 ms
    // probe finds the longest stall of the thread.
    LatenessProbe precise(Qt::PreciseTimer, clock);
    LatenessProbe coarse(Qt::CoarseTimer, clock);
    QTimer stallProbe;
    stallProbe.setTimerType(Qt::PreciseTimer);
    stallProbe.setInterval(5);
    qint64 lastProbeNs = 0;
    double longestGapMs = 0;
    QObject::connect(&stallProbe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGapMs = std::max(longestGapMs, (now - lastProbeNs) / 1e6);
        lastProbeNs = now;
    });

    bool ended = false;
    bool complete = false;
    qint64 endNs = 0;
    QObject::connect(&spoken, &SpokenTime::chainEnded, [&](bool whole) {
        endNs = clock.nsecsElapsed();
        ended = true;
        complete = whole;
    });

    int clips = 0;
    for (const QString& name : buildClipChain(speakClock.now().time()))
        clips += name.isEmpty() ? 0 : 1;
    const qint64 chainStartNs = clock.nsecsElapsed();
    precise.start(clock);
    coarse.start(clock);
    lastProbeNs = clock.nsecsElapsed();
    stallProbe.start();
    spoken.SpeakTime();
    while (!ended && (clock.nsecsElapsed() - chainStartNs) / 1000000 < ChainLimitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    precise.timer.stop();
    coarse.timer.stop();
    stallProbe.stop();

    std::printf("\nspoken time %s (%d clips)\n",
                qPrintable(speakClock.now().time().toString(QStringLiteral("HH:mm"))), clips);
    if (!ended)
        std::printf("the chain did not end within %d ms\n", ChainLimitMs);
    else
        std::printf("chain %s after %.1f ms\n", complete ? "complete" : "broken off",
                    (endNs - chainStartNs) / 1e6);
    for (const auto& [name, probe] : {std::pair{"precise", &precise}, {"coarse", &coarse}}) {
        if (probe->ticks > 0)
            std::printf("1000 ms %-7s timer: %d ticks, latest %+.2f ms against schedule, "
                        "longest interval %.2f ms\n",
                        name, probe->ticks, probe->maxLateMs, probe->maxIntervalMs);
        else
            std::printf("1000 ms %-7s timer: no tick during the chain\n", name);
    }
    std::printf("longest gap between 5 ms probe ticks: %.2f ms\n", longestGapMs);
    return ended && complete && neverShown == 0 ? 0 : 1;
}
