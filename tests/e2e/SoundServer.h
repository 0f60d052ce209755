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

    // Records the null sink's monitor (44100 Hz, stereo, 16-bit) from now on.
    bool startRecording();
    void stopRecording();
    // The samples recorded so far, left and right interleaved.
    QByteArray recorded() const;

private:
    SoundServer() = default;

    std::unique_ptr<QTemporaryDir> dir_;
    QProcess server_;
    QProcess recorder_;
};

// Whether 16-bit samples hold anything louder than near-silence.
bool samplesAudible(const QByteArray& samples, int threshold = 1000);

// Where the first sample louder than `threshold` begins (at a whole frame), -1 when there is
// none.
qsizetype firstAudibleByte(const QByteArray& samples, int threshold);

// Loudness (peak of the absolute sample value) of each slice of `sliceMs` of recorded stereo
// 16-bit samples at 44100 Hz.
std::vector<int> peakPerSlice(const QByteArray& samples, int sliceMs);

} // namespace velmora::e2e
