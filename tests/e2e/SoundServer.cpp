// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SoundServer.h"

#include "Harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdlib>

namespace velmora::e2e {

namespace {

// The null sinks, parec and peakPerSlice share this rate, so time computed from a byte position in
// a recording matches the time the sink played it.
constexpr int Rate = 44100;
constexpr int FrameBytes = 4; // stereo, 16-bit

} // namespace

std::unique_ptr<SoundServer> SoundServer::start(QString* why) {
    // Owned from here on, so an early return runs the destructor, which stops the process before
    // the folder is deleted.
    std::unique_ptr<SoundServer> server(new SoundServer);
    server->dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/velmora-pulse-XXXXXX");
    const QString root = server->dir_->path();
    QDir(root).mkpath("runtime");
    QDir(root).mkpath("home");
    // The XDG rules want a runtime folder that only its owner can enter (0700), while mkpath
    // leaves the mode to the umask.
    QFile::setPermissions(root + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", root + "/runtime");
    env.insert("HOME", root + "/home");
    // An inherited address here would lead to the machine's own sound server or session bus.
    env.remove("PULSE_SERVER");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    server->server_.setProcessEnvironment(env);
    server->server_.setStandardOutputFile(root + "/server.log");
    server->server_.setStandardErrorFile(root + "/server.log");
    dieWithParent(server->server_);
    // No configuration of the machine's (-n): only the socket and one null sink; it never ends
    // by itself while the test runs.
    server->server_.start(
        "pulseaudio",
        {"--daemonize=no", "-n", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
         "--disable-shm=yes", "--log-target=stderr", "-L",
         "module-native-protocol-unix auth-anonymous=1 socket=" + root + "/native", "-L",
         QStringLiteral("module-null-sink sink_name=%1 rate=%2").arg(SinkName).arg(Rate), "-L",
         "module-stream-restore restore_device=false restore_volume=false"});
    if (!server->server_.waitForStarted(5000)) {
        if (why)
            *why = "pulseaudio does not start: " + server->server_.errorString();
        return nullptr;
    }
    // A started process may not have opened its socket yet. A successful "pactl info" shows that
    // the native protocol accepts clients, so callers can connect as soon as start returns.
    if (!waitFor([&] { return server->pactl({"info"}).has_value(); }, 10s)) {
        if (why) {
            QFile log(root + "/server.log");
            log.open(QIODevice::ReadOnly);
            *why = "pulseaudio does not answer: " + QString::fromUtf8(log.readAll().right(2000));
        }
        return nullptr;
    }
    return server;
}

SoundServer::~SoundServer() {
    // The recorders are clients of the server, so they end first. dir_ is declared before the
    // processes and is therefore destroyed after them, which keeps the sockets, logs and
    // recordings in place until nothing uses them.
    stopRecording();
    stopByPid(server_, 3s);
}

void SoundServer::addClientEnvironment(QProcessEnvironment& env) const {
    env.insert("PULSE_SERVER", "unix:" + dir_->path() + "/native");
    // No cookie to look for, no server of the machine's to start.
    env.insert("PULSE_CLIENTCONFIG", dir_->path() + "/client.conf");
    // Although const, the first call writes this file and later calls find it there. The pactl
    // polling in start already triggers that, and the QFile closes on return, so the text is on
    // disk before a client is launched.
    QFile config(dir_->path() + "/client.conf");
    if (!config.exists() && config.open(QIODevice::WriteOnly))
        config.write("autospawn = no\nenable-shm = no\n");
}

QProcessEnvironment SoundServer::clientEnvironment() const {
    // Begins empty rather than from the system environment: the result holds just the two PULSE_
    // variables and has no PATH, so it is meant to be merged into a fuller environment.
    QProcessEnvironment env;
    addClientEnvironment(env);
    return env;
}

// Blocks until pactl ends, for up to 10 s plus 2 s after a kill. Its standard error is discarded,
// so a caller learns that a command failed but not why.
std::optional<QString> SoundServer::pactl(const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    addClientEnvironment(env);
    // A fixed locale keeps the output untranslated and in UTF-8, whatever the machine's language,
    // so callers can compare and parse it.
    env.insert("LANG", "C.UTF-8");
    env.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start("pactl", arguments);
    // False covers a program that could not be started as well as a timeout. After a timeout the
    // process still runs, hence the kill and the second wait before QProcess is destroyed.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(2000);
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool SoundServer::addSink(const QString& name) {
    return pactl({"load-module", "module-null-sink", "sink_name=" + name,
                  QStringLiteral("rate=%1").arg(Rate)})
        .has_value();
}

bool SoundServer::startRecording(const QString& sink) {
    auto recorder = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    addClientEnvironment(env);
    recorder->setProcessEnvironment(env);
    // One file per sink, which recorded() finds again by the same name. QProcess truncates it on
    // opening, so recording a sink a second time discards its earlier samples.
    recorder->setStandardOutputFile(dir_->path() + "/recorded-" + sink + ".raw");
    recorder->setStandardErrorFile(dir_->path() + "/recorder-" + sink + ".log");
    dieWithParent(*recorder);
    // Signed 16-bit little-endian stereo without a header is exactly what the sample functions
    // below decode; another format here would need changes there.
    recorder->start("parec",
                    {"--raw", "-d", sink + ".monitor", "--format=s16le",
                     QStringLiteral("--rate=%1").arg(Rate), "--channels=2", "--latency-msec=20"});
    if (!recorder->waitForStarted(5000))
        return false;
    // Stored before the wait, so a recorder whose stream does not show up in time is still stopped
    // by stopRecording, even though this call returns false.
    recorders_.push_back(std::move(recorder));
    // Recording has begun once the server lists every recorder's stream.
    const qsizetype recording = qsizetype(recorders_.size());
    return waitFor(
        [&] {
            // One line is one stream: with two recorders, two lines are needed. Skipping empty
            // parts makes empty output count as 0 instead of 1.
            const auto outputs = pactl({"list", "short", "source-outputs"});
            return outputs &&
                   outputs->trimmed().split('\n', Qt::SkipEmptyParts).size() >= recording;
        },
        5s);
}

void SoundServer::stopRecording() {
    for (const auto& recorder : recorders_)
        stopByPid(*recorder, 3s);
}

// May be called while parec is still writing, so the data can end in the middle of a frame. A file
// that cannot be opened gives the same empty array as one without samples.
QByteArray SoundServer::recorded(const QString& sink) const {
    QFile file(dir_->path() + "/recorded-" + sink + ".raw");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The server is only read here and not stored, but the service plays to its socket, so it has to
// outlive the service.
std::unique_ptr<SpeechService> SpeechService::start(const SoundServer& server, const QString& sink,
                                                    QString* why) {
    std::unique_ptr<SpeechService> service(new SpeechService);
    service->dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/velmora-speech-XXXXXX");
    const QString root = service->dir_->path();
    // QFile creates no folders, so config/modules must exist before the files below are opened.
    for (const char* folder : {"runtime", "home", "config/modules", "log"})
        QDir(root).mkpath(folder);
    QFile::setPermissions(root + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Only what this test needs: espeak-ng, Mandarin first, the audio to the test's server and
    // sink. No Include of client or module files of the machine's.
    QFile config(root + "/config/speechd.conf");
    if (!config.open(QIODevice::WriteOnly)) {
        if (why)
            *why = "cannot write " + config.fileName();
        return nullptr;
    }
    // The three-argument arg() fills all places in one pass, so a path that happens to contain
    // "%2" is not substituted again.
    config.write(QStringLiteral("LogLevel 4\n"
                                "LogDir \"%1/log\"\n"
                                "AudioOutputMethod \"pulse\"\n"
                                "AudioPulseServer \"%2\"\n"
                                "AudioPulseDevice \"%3\"\n"
                                "DefaultModule espeak-ng\n"
                                "DefaultLanguage \"zh\"\n"
                                "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n")
                     .arg(root, server.address(), sink)
                     .toUtf8());
    // Flushes the buffered text now; the destructor would do so only when start returns, after the
    // service has tried to read it.
    config.close();
    QFile module(root + "/config/modules/espeak-ng.conf");
    if (module.open(QIODevice::WriteOnly))
        module.write("EspeakAudioChunkSize 300\nEspeakAudioQueueMaxSize 441000\n");
    module.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    server.addClientEnvironment(env);
    env.insert("XDG_RUNTIME_DIR", root + "/runtime");
    // Set explicitly because inherited XDG values take precedence over the defaults derived from
    // HOME.
    env.insert("XDG_CONFIG_HOME", root + "/home/.config");
    env.insert("XDG_CACHE_HOME", root + "/home/.cache");
    env.insert("HOME", root + "/home");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("SPEECHD_ADDRESS");
    service->service_.setProcessEnvironment(env);
    service->service_.setStandardOutputFile(root + "/service.log");
    service->service_.setStandardErrorFile(root + "/service.log");
    dieWithParent(service->service_);
    // In the foreground (-s), never ending by itself (-t 0), on its own socket.
    service->service_.start("speech-dispatcher",
                            {"-s", "-t", "0", "-C", root + "/config", "-L", root + "/log", "-c",
                             "unix_socket", "-S", root + "/speechd.sock", "-P",
                             root + "/speechd.pid"});
    if (!service->service_.waitForStarted(5000)) {
        if (why)
            *why = "speech-dispatcher does not start: " + service->service_.errorString();
        return nullptr;
    }
    // Readiness is judged by the socket file alone; no request is sent to the service.
    if (!waitFor([&] { return QFileInfo::exists(root + "/speechd.sock"); }, 10s)) {
        if (why)
            *why = "speech-dispatcher opens no socket: " + service->log();
        return nullptr;
    }
    return service;
}

SpeechService::~SpeechService() {
    stopByPid(service_, 3s);
}

void SpeechService::addClientEnvironment(QProcessEnvironment& env) const {
    // The same path that start passes with -S; the two must change together.
    env.insert("SPEECHD_ADDRESS", "unix_socket:" + dir_->path() + "/speechd.sock");
}

QString SpeechService::log() const {
    QString text;
    for (const QString& name :
         {QStringLiteral("/service.log"), QStringLiteral("/log/speech-dispatcher.log"),
          QStringLiteral("/log/espeak-ng.log")}) {
        QFile file(dir_->path() + name);
        // A log not yet created is skipped, so this also works when the service failed early.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Without the voice list, one line a voice.
        QByteArray kept;
        // Filtered before the cut to 4000 bytes, so that the voice list cannot push out the
        // messages that matter.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.contains("LINE here:|200-"))
                kept += line + '\n';
        text += name + ":\n" + QString::fromUtf8(kept.right(4000)) + "\n";
    }
    return text;
}

bool samplesAudible(const QByteArray& samples, int threshold) {
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2) {
        // Low byte first. The quint8 casts stop a negative char from spreading its sign over the
        // high byte: 0x18 0xFC becomes 0xFC18, which is -1000 and not above a threshold of 1000,
        // while 0x17 0xFC is -1001 and is.
        const auto sample =
            qint16(quint16(quint8(samples[i])) | quint16(quint8(samples[i + 1]) << 8));
        if (std::abs(int(sample)) > threshold)
            return true;
    }
    return false;
}

qsizetype firstAudibleByte(const QByteArray& samples, int threshold) {
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2) {
        const auto sample =
            qint16(quint16(quint8(samples[i])) | quint16(quint8(samples[i + 1]) << 8));
        if (std::abs(int(sample)) > threshold)
            return i - i % FrameBytes;
    }
    return -1;
}

qsizetype lastAudibleByte(const QByteArray& samples, int threshold) {
    // Starts at the last whole sample: 11 bytes give 8, ignoring the odd byte, and 0 or 1 byte
    // gives -2, so the loop does not run.
    for (qsizetype i = samples.size() - samples.size() % 2 - 2; i >= 0; i -= 2) {
        const auto sample =
            qint16(quint16(quint8(samples[i])) | quint16(quint8(samples[i + 1]) << 8));
        if (std::abs(int(sample)) > threshold)
            return i - i % FrameBytes;
    }
    return -1;
}

std::vector<int> peakPerSlice(const QByteArray& samples, int sliceMs) {
    // Dividing before multiplying by FrameBytes keeps slices on whole frames: 5 ms gives 220
    // frames and 880 bytes, where the other order would give 882 and split a frame. Such rounding
    // makes slices slightly shorter than sliceMs. sliceMs must be at least 1, or start would not
    // advance.
    const qsizetype sliceBytes = qsizetype(Rate) * sliceMs / 1000 * FrameBytes;
    std::vector<int> peaks;
    // An incomplete slice at the end is dropped: at 20 ms (3528 bytes), 8000 bytes give two peaks.
    // Less than one slice gives an empty vector.
    for (qsizetype start = 0; start + sliceBytes <= samples.size(); start += sliceBytes) {
        int peak = 0;
        for (qsizetype i = start; i + 1 < start + sliceBytes; i += 2) {
            const auto sample =
                qint16(quint16(quint8(samples[i])) | quint16(quint8(samples[i + 1]) << 8));
            // Left and right count alike. Widening to int lets -32768 give 32768, which qint16
            // cannot hold.
            peak = std::max(peak, std::abs(int(sample)));
        }
        peaks.push_back(peak);
    }
    return peaks;
}

} // namespace velmora::e2e
