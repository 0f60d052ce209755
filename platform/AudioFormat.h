// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <SDL_mixer.h>

// What a ringtone or clip holds, by its first bytes, and ringtone files read into memory ready
// for the music decoder. Needs no audio output. Used by the sound channels alone.
namespace velmora {

// How many first bytes musicTypeOf() looks at.
inline constexpr qsizetype SniffLength = 64;

// The decoder for data with these first bytes; MUS_NONE when none of ours reads it.
Mix_MusicType musicTypeOf(const QByteArray& head);

// What a ringtone may be at most: the bytes of its file, and the samples of a WAV file that is
// decoded whole. An hour of MP3 at 128 kbit/s, or six minutes of CD-quality samples.
inline constexpr qint64 MaxRingtoneBytes = 64 << 20;

// Audio ready for the music decoder: the bytes it reads and their type.
struct PreparedAudio {
    Mix_MusicType type = MUS_NONE; // MUS_NONE: not playable
    QByteArray bytes;
};

// The music decoder reads WAV files of plain samples only; other WAV encodings (ADPCM, A-law,
// mu-law, the extensible layout) are decoded whole here by SDL's WAV reader, within the limits
// above.
PreparedAudio prepareRingtone(QByteArray data, Mix_MusicType type);

// Reads and prepares a ringtone file on a worker thread and waits for it a short while at most.
// A read that takes longer goes on alone and its result is dropped: not playable.
PreparedAudio readRingtoneInTime(const QString& path);

} // namespace velmora
