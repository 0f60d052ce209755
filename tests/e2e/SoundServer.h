// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A real sound server for the sound tests: PulseAudio with one null sink on a runtime folder of
// its own, nothing else on this machine reaching it, and a recording of what that sink plays.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::e2e {

class SoundServer {
public:
    // The null sink every stream lands on.
    static constexpr const char* SinkName = "velmora_test";

    // Starts the server and waits until it answers. Nothing when it cannot start here (the
    // reason in `why`).
    static std::unique_ptr<SoundServer> start(QString* why);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // PULSE_SERVER and a home of its own: what a client of this server needs in its
    // environment.
    QProcessEnvironment clientEnvironment() const;
    void addClientEnvironment(QProcessEnvironment& env) const;

    // Runs pactl against this server (LANG=C); its standard output, nothing when it failed.
    std::optional<QString> pactl(const QStringList& arguments) const;

    // Adds another null sink of that name.
    bool addSink(const QString& name);

    // Records a null sink's monitor (44100 Hz, stereo, 16-bit) from now on.
    bool startRecording(const QString& sink = QString::fromLatin1(SinkName));
    void stopRecording();
    // The samples recorded so far from that sink, left and right interleaved.
    QByteArray recorded(const QString& sink = QString::fromLatin1(SinkName)) const;

    // Where this server's files lie (its socket, logs and recordings).
    QString folder() const { return dir_->path(); }
    // The server's socket, as PULSE_SERVER names it.
    QString address() const { return "unix:" + dir_->path() + "/native"; }

private:
    SoundServer() = default;

    std::unique_ptr<QTemporaryDir> dir_;
    QProcess server_;
    std::vector<std::unique_ptr<QProcess>> recorders_;
};

// A real speech-dispatcher with espeak-ng, started for one test: its own configuration (only
// the espeak-ng module, no user or machine configuration), runtime folder and socket, its
// audio going to a sink of the test's sound server.
class SpeechService {
public:
    // Nothing when it cannot start here (the reason in `why`).
    static std::unique_ptr<SpeechService> start(const SoundServer& server, const QString& sink,
                                                QString* why);
    ~SpeechService();
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    // SPEECHD_ADDRESS: what a client of this service needs in its environment.
    void addClientEnvironment(QProcessEnvironment& env) const;
    // The service's log, for a failure message.
    QString log() const;

private:
    SpeechService() = default;

    std::unique_ptr<QTemporaryDir> dir_;
    QProcess service_;
};

// Whether 16-bit samples hold anything louder than near-silence.
bool samplesAudible(const QByteArray& samples, int threshold = 1000);

// Where the first sample louder than `threshold` begins (at a whole frame), -1 when there is
// none.
qsizetype firstAudibleByte(const QByteArray& samples, int threshold);
// Where the last such frame begins, -1 when there is none.
qsizetype lastAudibleByte(const QByteArray& samples, int threshold);

// Loudness (peak of the absolute sample value) of each slice of `sliceMs` of recorded stereo
// 16-bit samples at 44100 Hz.
std::vector<int> peakPerSlice(const QByteArray& samples, int sliceMs);

} // namespace velmora::e2e
