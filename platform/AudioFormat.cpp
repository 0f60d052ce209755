// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/AudioFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <SDL.h>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmora {

Mix_MusicType musicTypeOf(const QByteArray& head) {
    const auto at = [&](qsizetype offset, const char* magic) {
        const auto len = qsizetype(std::strlen(magic));
        return head.size() >= offset + len &&
               std::memcmp(head.constData() + offset, magic, len) == 0;
    };
    if ((at(0, "RIFF") && at(8, "WAVE")) || (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))))
        return MUS_WAV;
    if (at(0, "OggS")) {
        if (at(28, "OpusHead"))
            return MUS_OPUS;
        if (at(28, "\x7f"
                   "FLAC"))
            return MUS_FLAC;
        return MUS_OGG;
    }
    if (at(0, "fLaC"))
        return MUS_FLAC;
    if (at(0, "ID3"))
        return MUS_MP3;
    // An MPEG audio frame header: eleven sync bits, then a layer other than "reserved".
    if (head.size() >= 2 && quint8(head[0]) == 0xff && (quint8(head[1]) & 0xe0) == 0xe0 &&
        (quint8(head[1]) & 0x06) != 0) {
        return MUS_MP3;
    }
    return MUS_NONE;
}

namespace {

// A WAV file of plain samples (PCM or float) holding what SDL's WAV reader decoded.
QByteArray plainWav(const SDL_AudioSpec& layout, const Uint8* samples, Uint32 length) {
    const int bits = SDL_AUDIO_BITSIZE(layout.format);
    const bool isFloat = SDL_AUDIO_ISFLOAT(layout.format);
    // WAV keeps 8-bit samples unsigned and wider ones signed, little-endian.
    if ((bits == 8) == bool(SDL_AUDIO_ISSIGNED(layout.format)) ||
        (bits > 8 && SDL_AUDIO_ISBIGENDIAN(layout.format)) || layout.channels == 0 ||
        length > INT_MAX - 44) {
        return {};
    }
    QByteArray out;
    out.reserve(44 + qsizetype(length));
    const auto put32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    const auto put16 = [&](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    const quint32 frameBytes = quint32(layout.channels) * quint32(bits / 8);
    out.append("RIFF");
    put32(36 + length);
    out.append("WAVEfmt ");
    put32(16);
    put16(isFloat ? 3 : 1);
    put16(layout.channels);
    put32(quint32(layout.freq));
    put32(quint32(layout.freq) * frameBytes);
    put16(quint16(frameBytes));
    put16(quint16(bits));
    out.append("data");
    put32(length);
    out.append(reinterpret_cast<const char*>(samples), qsizetype(length));
    return out;
}

// WAV encodings of four or fewer bits a sample decode to at most four times their size.
constexpr qint64 MaxEncodedWavBytes = MaxRingtoneBytes / 4;
// How long the caller waits for a ringtone file to be read before it plays its fallback.
constexpr auto ReadDeadline = std::chrono::milliseconds(750);

quint32 littleEndian(const QByteArray& data, qsizetype at, int bytes) {
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(data[at + i]);
    return v;
}

// The format tag of a RIFF WAVE file's "fmt " chunk (1 PCM, 3 float); -1 when there is none.
int wavFormatTag(const QByteArray& data) {
    if (!data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return -1;
    qsizetype at = 12;
    while (at + 8 <= data.size()) {
        const qint64 size = littleEndian(data, at + 4, 4);
        if (data.mid(at, 4) == "fmt ")
            return size >= 2 && at + 10 <= data.size() ? int(littleEndian(data, at + 8, 2)) : -1;
        at += 8 + size + (size & 1);
    }
    return -1;
}

} // namespace

PreparedAudio prepareRingtone(QByteArray data, Mix_MusicType type) {
    if (type == MUS_NONE || data.size() > MaxRingtoneBytes)
        return {};
    if (type == MUS_WAV && data.startsWith("RIFF")) {
        const int tag = wavFormatTag(data);
        if (tag != 1 && tag != 3) {
            if (data.size() > MaxEncodedWavBytes)
                return {};
            SDL_RWops* source = SDL_RWFromConstMem(data.constData(), int(data.size()));
            SDL_AudioSpec layout{};
            Uint8* samples = nullptr;
            Uint32 length = 0;
            if (!source || !SDL_LoadWAV_RW(source, 1, &layout, &samples, &length))
                return {};
            if (qint64(length) <= MaxRingtoneBytes)
                data = plainWav(layout, samples, length);
            else
                data.clear();
            SDL_FreeWAV(samples);
            if (data.isEmpty())
                return {};
        }
    }
    return {type, std::move(data)};
}

namespace {

// Reads and prepares a ringtone file; runs on a worker thread. What its first bytes rule out
// is not read any further.
PreparedAudio readRingtone(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxRingtoneBytes)
        return {};
    QByteArray data = file.read(4096);
    Mix_MusicType type = musicTypeOf(data.left(SniffLength));
    // MP3 files may start with some junk before the first frame; the decoder looks past it.
    if (type == MUS_NONE &&
        QFileInfo(path).suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0)
        type = MUS_MP3;
    if (type == MUS_NONE)
        return {};
    const int tag = wavFormatTag(data);
    if (type == MUS_WAV && data.startsWith("RIFF") && tag != 1 && tag != 3 &&
        file.size() > MaxEncodedWavBytes)
        return {};
    data += file.read(MaxRingtoneBytes + 1 - data.size());
    return prepareRingtone(std::move(data), type);
}

} // namespace

PreparedAudio readRingtoneInTime(const QString& path) {
    struct Job {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        PreparedAudio result;
    };
    auto job = std::make_shared<Job>();
    try {
        std::thread([job, path] {
            PreparedAudio result = readRingtone(path);
            std::lock_guard lock(job->mutex);
            job->result = std::move(result);
            job->finished = true;
            job->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {}; // no thread to spare: the fallback plays
    }
    std::unique_lock lock(job->mutex);
    if (!job->done.wait_for(lock, ReadDeadline, [&] { return job->finished; })) {
        qInfo("铃声文件读取时间太长：%s", qPrintable(path));
        return {};
    }
    return std::move(job->result);
}

} // namespace velmora
