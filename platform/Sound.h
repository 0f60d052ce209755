// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/ClipPlayer.h"
#include "platform/RingtoneChannel.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>

struct Mix_Chunk;
class QTimer;

namespace velmora {

struct PreparedAudio; // a ringtone's bytes ready for the decoder, inside platform/

// The process's one audio output (SDL2_mixer over SDL's audio subsystem). It is opened when
// something is to play and released a few seconds after the last sound has ended, so that an
// idle process holds no audio device and no mixer thread; a paused ringtone stays paused, and
// resumes where it stood. When opening fails, or the device has gone away, the next sound
// tries again.

// Opens the output now if it is not open (a play does this by itself). False when it cannot
// be opened.
bool audioOutputAvailable();
// Whether the output is open at this moment; opens nothing.
bool audioOutputOpen();
// Loads the decoders up front without opening the output, so that the first sound starts
// quickly.
void prepareAudio();
// The audio driver of the open output ("pulseaudio", "alsa", …); empty while none is open.
QString audioDriver();
// How long the output stays open after the last sound has ended (for tests).
void setAudioOutputRest(std::chrono::milliseconds rest);

struct AudioOutput;

// How the sound server lists the process's stream (PulseAudio's application.name), and its
// roles (media.role): a ringtone sounds as an alarm, the voice clips as notices.
inline constexpr char AudioApplicationName[] = "Velmora电脑闹钟";
enum class AudioRole { Alarm, Event };

// The ringtone channel over SDL_mixer's one music stream. Plays MP3, WAV (also AIFF), OGG
// Vorbis, Opus and FLAC, from a file or from memory. Make one per process: the music stream
// is one.
//
// A file is read into memory on a worker thread, and WAV encodings that the music decoder does
// not read (ADPCM, A-law, mu-law) are decoded there whole; the caller waits for this a short
// while at most. A file larger than a ringtone can sensibly be, one that decodes to more than
// that, and one that takes too long to read do not open, and the caller plays its fallback.
//
// Without an audio output the channel behaves as one on which every ringtone ends at once:
// a file or buffer that is audio by its header still opens and gets an id (so the alarm window
// takes the same path as with sound), play(), pause() and setVolume() do nothing, and
// isActive() is false. Whether the audio decodes at all can only be told with an output open;
// without one, data whose header looks right counts as audio. A stream that opened without an
// output plays once an output can be opened again.
class SdlRingtoneChannel final : public RingtoneChannel {
public:
    SdlRingtoneChannel();
    ~SdlRingtoneChannel() override;
    SdlRingtoneChannel(const SdlRingtoneChannel&) = delete;
    SdlRingtoneChannel& operator=(const SdlRingtoneChannel&) = delete;

    // 0 for an empty path, a missing or unreadable file, a folder, a file that is not one of
    // the formats above, and one too large or too slow to open.
    StreamId openFile(const QString& path) override;
    StreamId openMemory(const QByteArray& data) override;
    // Restart: from the beginning. Otherwise a paused stream resumes, a playing one goes on,
    // and one that has ended (or never started) starts again from the beginning.
    void play(bool restart) override;
    bool isActive() const override;
    void pause() override;
    // Kept with the stream and applied whenever it plays; a new stream starts at full volume.
    void setVolume(double volume) override;
    void stop() override;
    // The output opens (again) under this name for the streams opened after.
    void setMediaName(const QString& name) override;
    void fadeIn(int ms) override;
    StreamId currentStream() const override;

private:
    friend struct AudioOutput;
    struct Stream;
    // An opened ringtone's stream, made from its prepared bytes (0 when they do not play).
    StreamId openPrepared(PreparedAudio&& audio);
    StreamId adopt(std::unique_ptr<Stream> stream);
    bool ownsMusic() const;
    void releaseOutput();

    // The stream's volume as the rise lets it sound now.
    double loudness() const;
    void fadeStep();

    std::unique_ptr<Stream> stream_;
    QString mediaName_;
    int fadeMs_ = 0;
    std::chrono::steady_clock::time_point fadeStart_;
    std::unique_ptr<QTimer> fadeTimer_; // steps the volume while it rises
};

// Plays clips as SDL_mixer chunks, each player on a mixer channel of its own, so that clips of
// two players sound together. The end of a clip is noticed on SDL's audio thread and reported
// through the event loop of the player's thread; a clip that was cut off never reports.
// Takes the WAV encodings that SDL reads (PCM of 8 to 32 bits, float, Microsoft and IMA ADPCM,
// A-law, mu-law).
class SdlClipPlayer final : public ClipPlayer {
    Q_OBJECT

public:
    explicit SdlClipPlayer(QObject* parent = nullptr);
    ~SdlClipPlayer() override;

    void play(const QByteArray& clip) override;
    void stop() override;

private:
    friend struct ClipChannels;
    friend struct AudioOutput;
    void cutOff();
    void releaseOutput();
    void reportLater(bool played);
    void report(quint64 generation, bool played);

    int channel_ = -1;
    Mix_Chunk* chunk_ = nullptr;
    // Counts the clips started and cut off: a report carries the count it was made for and is
    // dropped when the count has moved on since. Read by the audio thread.
    std::atomic<quint64> generation_{0};
};

} // namespace velmora
