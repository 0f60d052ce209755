// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SoundServer.h"

#include "Harness.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdlib>

namespace velmora::e2e {

namespace {

constexpr int Rate = 44100;
constexpr int FrameBytes = 4; // stereo, 16-bit

} // namespace

std::unique_ptr<SoundServer> SoundServer::start(QString* why) {
    std::unique_ptr<SoundServer> server(new SoundServer);
    server->dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/velmora-pulse-XXXXXX");
    const QString root = server->dir_->path();
    QDir(root).mkpath("runtime");
    QDir(root).mkpath("home");
    QFile::setPermissions(root + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", root + "/runtime");
    env.insert("HOME", root + "/home");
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
    stopRecording();
    stopByPid(server_, 3s);
}

void SoundServer::addClientEnvironment(QProcessEnvironment& env) const {
    env.insert("PULSE_SERVER", "unix:" + dir_->path() + "/native");
    // No cookie to look for, no server of the machine's to start.
    env.insert("PULSE_CLIENTCONFIG", dir_->path() + "/client.conf");
    QFile config(dir_->path() + "/client.conf");
    if (!config.exists() && config.open(QIODevice::WriteOnly))
        config.write("autospawn = no\nenable-shm = no\n");
}

QProcessEnvironment SoundServer::clientEnvironment() const {
    QProcessEnvironment env;
    addClientEnvironment(env);
    return env;
}

std::optional<QString> SoundServer::pactl(const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    addClientEnvironment(env);
    env.insert("LANG", "C.UTF-8");
    env.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start("pactl", arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(2000);
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool SoundServer::startRecording() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    addClientEnvironment(env);
    recorder_.setProcessEnvironment(env);
    recorder_.setStandardOutputFile(dir_->path() + "/recorded.raw");
    recorder_.setStandardErrorFile(dir_->path() + "/recorder.log");
    dieWithParent(recorder_);
    recorder_.start("parec",
                    {"--raw", "-d", QString(SinkName) + ".monitor", "--format=s16le",
                     QStringLiteral("--rate=%1").arg(Rate), "--channels=2", "--latency-msec=20"});
    if (!recorder_.waitForStarted(5000))
        return false;
    // Recording has begun once the server lists the recorder's stream.
    return waitFor(
        [&] {
            const auto outputs = pactl({"list", "short", "source-outputs"});
            return outputs && !outputs->trimmed().isEmpty();
        },
        5s);
}

void SoundServer::stopRecording() {
    stopByPid(recorder_, 3s);
}

QByteArray SoundServer::recorded() const {
    QFile file(dir_->path() + "/recorded.raw");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool samplesAudible(const QByteArray& samples, int threshold) {
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2) {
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

std::vector<int> peakPerSlice(const QByteArray& samples, int sliceMs) {
    const qsizetype sliceBytes = qsizetype(Rate) * sliceMs / 1000 * FrameBytes;
    std::vector<int> peaks;
    for (qsizetype start = 0; start + sliceBytes <= samples.size(); start += sliceBytes) {
        int peak = 0;
        for (qsizetype i = start; i + 1 < start + sliceBytes; i += 2) {
            const auto sample =
                qint16(quint16(quint8(samples[i])) | quint16(quint8(samples[i + 1]) << 8));
            peak = std::max(peak, std::abs(int(sample)));
        }
        peaks.push_back(peak);
    }
    return peaks;
}

} // namespace velmora::e2e
