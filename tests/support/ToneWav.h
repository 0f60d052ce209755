// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QtEndian>
#include <cmath>

namespace velmora::test {

// A 440 Hz tone of that length as a WAV file: 16-bit mono samples at 44.1 kHz, amplitude 20000.
inline QByteArray toneWav(int ms) {
    constexpr int Rate = 44100;
    const int frames = int(qint64(Rate) * ms / 1000);
    QByteArray wav;
    const auto put32 = [&](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char*>(&le), 4);
    };
    const auto put16 = [&](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char*>(&le), 2);
    };
    wav.append("RIFF");
    put32(36 + frames * 2);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(Rate);
    put32(Rate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(frames * 2);
    for (int i = 0; i < frames; ++i)
        put16(quint16(qint16(20000 * std::sin(2 * M_PI * 440 * i / double(Rate)))));
    return wav;
}

} // namespace velmora::test
