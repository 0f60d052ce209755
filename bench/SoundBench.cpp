// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The monitor's sound as a desktop hears it, in one run against a real sound server (a
// timing program, not a Google Benchmark). Runs its own virtual display, PulseAudio with a
// null sink (recorded with parec) and, for the second part, speech-dispatcher with espeak-ng.
//
//   sound_bench latency [alarms]   (default 20)
//       From each alarm's due second to its first sample at the sound server, beside the
//       delay to its window being mapped on the display; median and worst.
//   sound_bench speech [seconds]   (default 20)
//       The idle monitor's resident memory and wake-ups when no task has ever been read aloud,
//       beside one that has read a reminder aloud (the speech module loaded and connected).
//
// Needs Xvfb, pulseaudio, parec, speech-dispatcher and its espeak-ng module; the monitor is
// taken from the dist folder. Nothing here reaches beyond this machine.
#include "Resident.h"
#include "Servers.h"
#include "support/ToneWav.h"
#include "support/WakeCount.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace {

using velmora::test::toneWav;
using velmora::test::wakeCount;

// The sink and parec are both given this rate, so a position in the recording turns into time by
// one constant: 44100 * 4 = 176,400 bytes a second.
constexpr int Rate = 44100;
constexpr int FrameBytes = 4; // stereo, 16-bit
// Samples up to this size, in either direction, count as silence.
constexpr int Threshold = 300;

// Wall-clock time, because the alarms' due moments are wall-clock times and both sounds and
// windows are measured against them.
qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Asks first and kills only after 3 s, so it can block for about 4 s. A process that never started
// or has already ended is left alone, which lets ~Desk call this whatever start() got done.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

// Events are handled between the checks, so samples and window events keep being taken in during a
// long wait. The 20 ms sleep means a window's moment can be noted that much late. The condition is
// tested before the time limit, so one that comes true during the last sleep still counts.
bool waitUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// Lets the recording be read for that long.
void pump(int ms) {
    // A plain sleep would leave parec's output unread and its arrival times unknown until the next
    // wait.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        int(ms - t.elapsed()));
}

// Everything the monitor runs against: a display, a sound server with a recorded null sink.
struct Desk {
    // Declared first and so destroyed last: the folder holds the sockets and logs of the processes
    // below and must outlast them.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/velmora-sound-bench-XXXXXX")};
    QProcess xvfb, pulse, recorder;
    // The bare number that Xvfb prints; users of it put the colon in front.
    QString display;
    QProcessEnvironment clientEnv; // PULSE_SERVER and its client configuration
    qint64 recordStartMs = 0;      // the earliest moment the first recorded byte can stand for
    qint64 bytes = 0;
    // Ten seconds before the first byte, so a sound at the very start of the recording also counts
    // as following silence.
    qint64 lastAudibleByte = -Rate * FrameBytes * 10;

    QString path(const QString& name) const { return dir.path() + u'/' + name; }

    // On failure it returns false with some processes possibly running already; ~Desk stops those.
    bool start() {
        display = startServer(xvfb, QStringLiteral("Xvfb"),
                              {QStringLiteral("-displayfd"), QStringLiteral("1"),
                               QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        if (display.isEmpty()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return false;
        }
        QDir(dir.path()).mkpath(QStringLiteral("runtime"));
        QDir(dir.path()).mkpath(QStringLiteral("home"));
        // The XDG rules want a runtime directory that only its owner can enter.
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        // Inherited values would point at the user's own sound server and session bus.
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        pulse.setProcessEnvironment(env);
        pulse.setStandardOutputFile(path(QStringLiteral("pulse.log")));
        pulse.setStandardErrorFile(path(QStringLiteral("pulse.log")));
        // With -n the default start-up script is skipped and only the two modules named here are
        // loaded. The idle time of -1 keeps the server up while no client is connected. Anonymous
        // access is needed because the server has a home folder of its own, so its clients do not
        // share its cookie.
        pulse.start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
                     QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                     QStringLiteral("--disable-shm=yes"), QStringLiteral("-L"),
                     QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") +
                         path(QStringLiteral("native")),
                     QStringLiteral("-L"),
                     QStringLiteral("module-null-sink sink_name=bench rate=%1").arg(Rate)});
        // Without autospawn a client that cannot reach this server fails instead of starting
        // another one, whose sound would not be recorded.
        QFile client(path(QStringLiteral("client.conf")));
        client.open(QIODevice::WriteOnly);
        client.write("autospawn = no\nenable-shm = no\n");
        client.close();
        clientEnv.insert(QStringLiteral("PULSE_SERVER"),
                         QStringLiteral("unix:") + path(QStringLiteral("native")));
        clientEnv.insert(QStringLiteral("PULSE_CLIENTCONFIG"), path(QStringLiteral("client.conf")));
        // A started process does not yet listen; the socket file shows that the protocol module
        // has been loaded.
        if (!pulse.waitForStarted(5000) ||
            !waitUntil([&] { return QFile::exists(path(QStringLiteral("native"))); }, 10000)) {
            std::fprintf(stderr, "pulseaudio did not start\n");
            return false;
        }
        // The sink's module comes after the socket's on the command line, so the socket can exist
        // a moment before the sink that record() asks for.
        QThread::msleep(300);
        return true;
    }

    QProcessEnvironment withClient(QProcessEnvironment env) const {
        for (const QString& key : clientEnv.keys())
            env.insert(key, clientEnv.value(key));
        return env;
    }

    // Records the null sink; every onset (sound after at least a second of silence) is kept
    // with the moment it reached the server.
    bool record() {
        // Returns only once bytes have arrived, so recordStartMs is set before any alarm can
        // sound. A null sink's monitor delivers silence too, so nothing has to play for that.
        recorder.setProcessEnvironment(withClient(QProcessEnvironment::systemEnvironment()));
        recorder.setReadChannel(QProcess::StandardOutput);
        // The slot runs only while events are processed, which is why the waits in this program go
        // through waitUntil or pump.
        QObject::connect(&recorder, &QProcess::readyReadStandardOutput, [this] { readSamples(); });
        recorder.start(QStringLiteral("parec"),
                       {QStringLiteral("--raw"), QStringLiteral("-d"),
                        QStringLiteral("bench.monitor"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--channels=2"),
                        QStringLiteral("--latency-msec=10")});
        return recorder.waitForStarted(5000) && waitUntil([&] { return bytes > 0; }, 5000);
    }

    void readSamples() {
        const QByteArray chunk = recorder.readAllStandardOutput();
        const qint64 arrived = nowMs();
        const qint64 first = bytes;
        bytes += chunk.size();
        // Bytes can only arrive late: the earliest start they allow is the best estimate.
        const qint64 start = arrived - bytes * 1000 / (Rate * FrameBytes);
        // With 176,400 bytes in, a chunk arriving at T puts the start at T - 1000 ms. One held up
        // by 30 ms would put it 30 ms too late, and the minimum drops that reading. The first
        // chunk has to set the value, as the initial 0 would win every comparison.
        recordStartMs = first == 0 ? start : std::min(recordStartMs, start);
        for (qsizetype i = 0; i + 1 < chunk.size(); i += 2) {
            // Little-endian, low byte first: 2C 01 is 300 and still silence, 2D 01 is 301 and
            // audible.
            const auto sample =
                qint16(quint16(quint8(chunk[i])) | quint16(quint8(chunk[i + 1]) << 8));
            if (std::abs(int(sample)) <= Threshold)
                continue;
            // Positions count from the start of the recording, not of the chunk, so a silence that
            // spans chunks is measured whole.
            const qint64 at = first + i;
            if (at - lastAudibleByte > qint64(Rate) * FrameBytes) // after a second of silence
                onsetBytes.push_back(at);
            // Moved on by every audible sample, so a tone gives one onset however long it lasts,
            // and the quiet samples within its wave do not split it.
            lastAudibleByte = at;
        }
    }
    // Kept as byte positions rather than times, because a later chunk can still move recordStartMs
    // back. onsetMs converts them when the recording is evaluated: byte 882,000 is 5000 ms after
    // the start.
    std::vector<qint64> onsetBytes;
    qint64 onsetMs(std::size_t i) const {
        return recordStartMs + onsetBytes[i] * 1000 / (Rate * FrameBytes);
    }

    // A program folder with the monitor, its task file and settings.
    bool monitorFolder(const QString& folder, const QByteArray& tasks, const QByteArray& config) {
        // The folder may exist already, but must not hold a TikoraJk, since QFile::copy does not
        // overwrite. The tasks are ready-made XML. The config text is appended after the
        // [SpeakTime] section, so it has to open with a section header of its own or its keys
        // would land there.
        QDir().mkpath(folder);
        if (!QFile::copy(QStringLiteral(VELMORA_DIST_DIR "/TikoraJk"), folder + "/TikoraJk"))
            return false;
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile file(folder + u'/' + name);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        return write(QStringLiteral("Date.xml"),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n" + tasks +
                         "</Data>\n") &&
               write(QStringLiteral("Config.ini"),
                     "[Server]\nUpdate=http://127.0.0.1:9\nSite=http://127.0.0.1:9\n"
                     "[TableClock]\nopen=0\n[TableCountDown]\nopen=0\n[NumClock]\nopen=0\n"
                     "[SpeakTime]\nWay=4\n" +
                         config);
    }

    // The values in extra are put in last and win over those set here. A failed start is not
    // reported; callers look at the process state afterwards.
    void startMonitor(QProcess& monitor, const QString& folder, const QProcessEnvironment& extra) {
        QProcessEnvironment env = withClient(QProcessEnvironment::systemEnvironment());
        env.insert(QStringLiteral("DISPLAY"), u':' + display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // alarmAt writes its dates and times in UTC, so in another zone the alarms would come due
        // hours off.
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        // An inherited driver choice such as dummy would keep the sound from reaching the server.
        env.remove(QStringLiteral("SDL_AUDIODRIVER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        monitor.setProcessEnvironment(env);
        monitor.setStandardOutputFile(folder + QStringLiteral("/monitor.log"));
        monitor.setStandardErrorFile(folder + QStringLiteral("/monitor.log"));
        monitor.start(folder + QStringLiteral("/TikoraJk"), {});
        monitor.waitForStarted();
    }

    ~Desk() {
        // Clients go before the server they use. This runs while all members still exist, so
        // samples that arrive as the recorder stops can still be stored.
        for (QProcess* p : {&recorder, &pulse, &xvfb})
            stop(*p);
    }
};

// An alarm task at a moment (UTC, as the monitor runs with TZ=UTC).
QByteArray alarmAt(const QString& guid, const QString& title, const QDateTime& at,
                   const QByteArray& extra) {
    // Days since 30 December 1899: 15 December 2026 is 46371.
    const qint64 serial = QDate(1899, 12, 30).daysTo(at.date());
    // The integer division drops the milliseconds, so the task is due at a whole second: 08:00:00
    // is 28,800 / 86,400 = 0.3333. The 17 digits written below bring back exactly the same double.
    const double fraction = at.time().msecsSinceStartOfDay() / 1000 / 86400.0;
    return "<Alarm><GUID>" + guid.toUtf8() + "</GUID><Title>" + title.toUtf8() + "</Title><Date>" +
           QByteArray::number(serial) + "</Date><Time>" + QByteArray::number(fraction, 'g', 17) +
           "</Time><Cycle>1</Cycle><State>1</State>" + extra + "</Alarm>\n";
}

// Mapped top-level windows on the display, by title, with the moment each was mapped.
class MapWatch {
public:
    explicit MapWatch(const QString& display) {
        c_ = xcb_connect((u':' + display).toLatin1().constData(), nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        // Reports the mapping of the root's direct children. No window manager runs on this
        // display to put frames around windows, so the monitor's top-level windows are such
        // children.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        netName_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
        xcb_flush(c_);
        notifier_ =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    ~MapWatch() { xcb_disconnect(c_); }

    QMap<QString, qint64> mapped; // title -> ms since the epoch

private:
    xcb_atom_t atom(const char* name) {
        // The 0 asks the X server to create the atom if it is not known yet. The call waits for
        // the reply, which the caller must free.
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }
    void drain() {
        // The property request below can bring further events from the socket into xcb's queue,
        // where the notifier would not see them, so the loop runs until the queue is empty.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            // Taken before the title is fetched, so that round trip does not count as delay.
            const qint64 at = nowMs();
            // The top bit only marks events sent by another client; the mask leaves the event
            // type.
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                // The length is in units of four bytes, so up to 1024 bytes of title are read.
                // There may be no reply if the window has gone already, and a window without a
                // UTF-8 title is left out.
                auto* name = xcb_get_property_reply(
                    c_, xcb_get_property(c_, 0, map->window, netName_, utf8_, 0, 256), nullptr);
                if (name && xcb_get_property_value_length(name) > 0) {
                    const QString title =
                        QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                                          xcb_get_property_value_length(name));
                    // Only the first mapping counts; a window hidden and shown again keeps its
                    // first moment.
                    if (!mapped.contains(title))
                        mapped.insert(title, at);
                }
                std::free(name);
            }
            std::free(event);
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_atom_t netName_ = XCB_ATOM_NONE;
    xcb_atom_t utf8_ = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// With no values all three stay 0, so count has to be read along with the others.
struct Spread {
    double median = 0;
    qint64 worst = 0;
    int count = 0;
};
// Takes a copy because it sorts. With an even count the median is the mean of the middle two: 10,
// 20, 40, 90 give 30.
Spread spread(std::vector<qint64> values) {
    Spread s;
    s.count = int(values.size());
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    s.worst = values.back();
    return s;
}

int latency(int alarms) {
    Desk desk;
    if (!desk.start() || !desk.record())
        return 1;
    // Watching starts before the monitor does, so no window can be mapped unseen. Declared after
    // desk, it disconnects before the display is stopped.
    MapWatch windows(desk.display);
    // The alarms every 3 s from 10 s on, each ringing once with a 0.4 s tone.
    const QString folder = desk.path(QStringLiteral("monitor"));
    // The tone is written here before monitorFolder runs, so the folder has to be made first. The
    // block closes the file, which puts the tone on disk before the monitor can play it.
    QDir().mkpath(folder);
    {
        QFile tone(folder + QStringLiteral("/tone.wav"));
        tone.open(QIODevice::WriteOnly);
        tone.write(toneWav(400));
    }
    // A whole second about 10 s ahead, which leaves the monitor time to start and read its tasks.
    const QDateTime first =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 10, Qt::UTC);
    QByteArray tasks;
    std::vector<qint64> due;
    for (int i = 0; i < alarms; ++i) {
        const QDateTime at = first.addSecs(3 * i);
        due.push_back(at.toMSecsSinceEpoch());
        // The title is what links an alarm to its window, so it must be built exactly as in the
        // lookup further down.
        tasks += alarmAt(QStringLiteral("B%1").arg(i),
                         QStringLiteral("bench%1").arg(i, 2, 10, QChar(u'0')), at,
                         "<Music>" + (folder + QStringLiteral("/tone.wav")).toUtf8() +
                             "</Music><AlarmBetween>-2</AlarmBetween><SpeakTime>0</SpeakTime>");
    }
    if (!desk.monitorFolder(folder, tasks, "[Convention]\nDouDong=0\nVolume=100\n")) {
        std::fprintf(stderr, "cannot write the monitor's folder\n");
        return 1;
    }
    QProcess monitor;
    desk.startMonitor(monitor, folder, {});
    // Runs until 4 s after the last alarm, past the 2.8 s in which its sound is looked for; 20
    // alarms take about 10 + 57 + 4 = 71 s. A monitor that ends early cuts the wait short.
    const qint64 end = due.back() + 4000;
    waitUntil([&] { return nowMs() > end || monitor.state() != QProcess::Running; },
              int(end - nowMs() + 5000));
    // Has to be read before stop(), after which the process no longer runs.
    const bool ran = monitor.state() == QProcess::Running;
    stop(monitor);

    // Each alarm's first sample: the first onset within its 3 s.
    std::vector<qint64> sound, window;
    int silent = 0, unseen = 0;
    for (int i = 0; i < alarms; ++i) {
        bool heard = false;
        for (std::size_t k = 0; k < desk.onsetBytes.size(); ++k) {
            const qint64 at = desk.onsetMs(k);
            // The range is 3 s wide, as wide as the gap between alarms, so no onset is counted for
            // two of them. It opens 200 ms early because the start of the recording is an
            // estimate; a sound placed 50 ms before its second is entered as 0.
            if (at >= due[i] - 200 && at < due[i] + 2800) {
                sound.push_back(std::max<qint64>(0, at - due[i]));
                heard = true;
                break;
            }
        }
        silent += heard ? 0 : 1;
        const QString title = QStringLiteral("bench%1").arg(i, 2, 10, QChar(u'0'));
        if (windows.mapped.contains(title))
            window.push_back(windows.mapped.value(title) - due[i]);
        else
            ++unseen;
    }
    const Spread s = spread(sound), w = spread(window);
    std::printf("%d alarms, each from its due second (ring once, a 0.4 s tone, PulseAudio null "
                "sink recorded by parec)\n",
                alarms);
    std::printf("  first sample at the sound server: median %6.0f ms, worst %5lld ms (%d heard, "
                "%d not)\n",
                s.median, static_cast<long long>(s.worst), s.count, silent);
    std::printf("  window mapped on the display:     median %6.0f ms, worst %5lld ms (%d shown, "
                "%d not)\n",
                w.median, static_cast<long long>(w.worst), w.count, unseen);
    std::printf("goal: every alarm heard and shown within its second (worst < 1000 ms): %s\n",
                silent == 0 && unseen == 0 && s.worst < 1000 && w.worst < 1000 ? "met" : "MISSED");
    // The exit code tells whether the monitor kept running and every alarm was heard and seen. A
    // worst value of 1000 ms or more changes only the printed verdict.
    return ran && silent == 0 && unseen == 0 ? 0 : 1;
}

int threadCount(qint64 pid) {
    // Linux keeps one folder per thread here; a process that has gone gives 0.
    return int(QDir(QStringLiteral("/proc/%1/task").arg(pid))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// Whether the process has the text-to-speech library, its speech-dispatcher plugin, and
// libspeechd mapped.
QString speechMapped(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QByteArray text = maps.readAll();
    QStringList mapped;
    // The labels matter beyond the printout: speech() searches the result for "plugin" and
    // "libspeechd" to judge its goal.
    if (text.contains("libQt6TextToSpeech"))
        mapped << QStringLiteral("Qt TextToSpeech");
    if (text.contains("libqtexttospeech_speechd"))
        mapped << QStringLiteral("speechd plugin");
    if (text.contains("libspeechd"))
        mapped << QStringLiteral("libspeechd");
    return mapped.isEmpty() ? QStringLiteral("none") : mapped.join(QStringLiteral(", "));
}

int speech(int seconds) {
    Desk desk;
    if (!desk.start() || !desk.record())
        return 1;
    // speech-dispatcher of its own: espeak-ng only, audio to the bench's sound server.
    const QString sd = desk.path(QStringLiteral("speech"));
    for (const char* sub : {"/config/modules", "/log", "/runtime", "/home"})
        QDir().mkpath(sd + QLatin1String(sub));
    QFile::setPermissions(sd + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QFile config(sd + QStringLiteral("/config/speechd.conf"));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("LogDir \"%1/log\"\nAudioOutputMethod \"pulse\"\n"
                                    "AudioPulseServer \"unix:%2\"\nDefaultModule espeak-ng\n"
                                    "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n")
                         .arg(sd, desk.path(QStringLiteral("native")))
                         .toUtf8());
        // Opened only to create it: speechd.conf names this file, and it stays empty. Both files
        // close with the block, before the service starts.
        QFile module(sd + QStringLiteral("/config/modules/espeak-ng.conf"));
        module.open(QIODevice::WriteOnly);
    }
    QProcess service;
    QProcessEnvironment serviceEnv = desk.withClient(QProcessEnvironment::systemEnvironment());
    serviceEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), sd + QStringLiteral("/runtime"));
    serviceEnv.insert(QStringLiteral("HOME"), sd + QStringLiteral("/home"));
    serviceEnv.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    service.setProcessEnvironment(serviceEnv);
    service.setStandardOutputFile(sd + QStringLiteral("/service.log"));
    service.setStandardErrorFile(sd + QStringLiteral("/service.log"));
    // -s keeps the service in the foreground, so this QProcess owns it, and -t 0 keeps it from
    // quitting while no client is connected, as may be the case throughout the first monitor's
    // run.
    service.start(QStringLiteral("speech-dispatcher"),
                  {QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("0"),
                   QStringLiteral("-C"), sd + QStringLiteral("/config"), QStringLiteral("-c"),
                   QStringLiteral("unix_socket"), QStringLiteral("-S"),
                   sd + QStringLiteral("/speechd.sock"), QStringLiteral("-P"),
                   sd + QStringLiteral("/speechd.pid")});
    if (!service.waitForStarted(5000) ||
        !waitUntil([&] { return QFile::exists(sd + QStringLiteral("/speechd.sock")); }, 10000)) {
        std::fprintf(stderr, "speech-dispatcher did not start\n");
        return 1;
    }
    QProcessEnvironment speechEnv;
    // The address libspeechd connects to. Both monitors get it, so they differ only in what their
    // task asks for.
    speechEnv.insert(QStringLiteral("SPEECHD_ADDRESS"),
                     QStringLiteral("unix_socket:") + sd + QStringLiteral("/speechd.sock"));

    // Two monitors one after the other: one whose only task never reads aloud, one whose alarm
    // at 5 s reads its reminder (silent ring, no spoken time). Each then idles.
    struct Row {
        // A run that could not write its folder comes back with these defaults, and ran being
        // false then fails the whole measurement.
        const char* name;
        long kb = 0;
        double wakes = 0;
        int threads = 0;
        QString mapped;
        bool ran = false;
    };
    std::vector<Row> rows;
    // Counted from the monitor's start. The alarm comes due about 5 s in, which leaves some 15 s
    // for the reading to end before the idle time is measured.
    constexpr int SettleSeconds = 20;
    const auto run = [&](const char* name, bool speaking) {
        const QString folder =
            desk.path(QStringLiteral("monitor-%1").arg(speaking ? "speaking" : "plain"));
        const QDateTime at =
            QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 5, Qt::UTC);
        const QByteArray extra =
            "<Content>" + QStringLiteral("该开会了").toUtf8() +
            "</Content><AlarmBetween>-3</AlarmBetween><SpeakTime>0</SpeakTime>" +
            (speaking ? "<SpeakText>1</SpeakText>" : "");
        Row row;
        row.name = name;
        if (!desk.monitorFolder(folder,
                                alarmAt(QStringLiteral("S1"), QStringLiteral("会议"), at, extra),
                                "[Convention]\nDouDong=0\nVolume=100\n"))
            return row;
        QProcess monitor;
        desk.startMonitor(monitor, folder, speechEnv);
        // pump rather than a sleep, so the recording is read meanwhile and the reminder's onset is
        // found.
        pump(SettleSeconds * 1000);
        const qint64 pid = monitor.processId();
        const qint64 before = wakeCount(pid);
        pump(seconds * 1000);
        // The counter's growth over the interval: 40 more wake-ups in 20 s are 2.00 a second. main
        // never passes 0 seconds.
        row.wakes = double(wakeCount(pid) - before) / seconds;
        // These figures come from /proc and must be read while the process still exists, before
        // stop().
        row.kb = residentKb(QString::number(pid));
        row.threads = threadCount(pid);
        row.mapped = speechMapped(pid);
        row.ran = monitor.state() == QProcess::Running;
        stop(monitor);
        return row;
    };
    rows.push_back(run("never read aloud", false));
    // Only onsets after this point count as the reminder, so a sound from the first monitor cannot
    // pass for it.
    const std::size_t heardBefore = desk.onsetBytes.size();
    rows.push_back(run("read a reminder aloud", true));
    // Brings in the last samples still on their way from parec.
    pump(500);
    const bool spoke = desk.onsetBytes.size() > heardBefore;
    stop(service);

    std::printf("idle monitor over %d s after %d s (one alarm window open in both)\n", seconds,
                SettleSeconds);
    std::printf("  %-24s %10s %11s %8s  %s\n", "", "resident", "wake-ups/s", "threads",
                "speech libraries mapped");
    for (const Row& row : rows)
        std::printf("  %-24s %7.1f MB %11.2f %8d  %s\n", row.name, row.kb / 1024.0, row.wakes,
                    row.threads, qPrintable(row.mapped));
    std::printf("  the reminder was %s at the sound server\n", spoke ? "heard" : "NOT heard");
    // The Qt library alone may be mapped without missing the goal; only the plugin or libspeechd
    // counts against it.
    const bool untouched = !rows[0].mapped.contains(QStringLiteral("plugin")) &&
                           !rows[0].mapped.contains(QStringLiteral("libspeechd"));
    std::printf("goal: a monitor that never read aloud has no speech plugin or connection: %s\n",
                untouched ? "met" : "MISSED");
    return rows[0].ran && rows[1].ran && spoke && untouched ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("latency");
    // atoi gives 0 for text that is no number, so that, like a zero or negative count, falls back
    // to 20.
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == QLatin1String("latency"))
        return latency(count > 0 ? count : 20);
    if (mode == QLatin1String("speech"))
        return speech(count > 0 ? count : 20);
    std::fprintf(stderr, "usage: sound_bench latency [alarms] | speech [seconds]\n");
    return 2;
}
