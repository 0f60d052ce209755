#pragma once

#include "platform/ClipPlayer.h"
#include "platform/RingtoneChannel.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>

struct Mix_Chunk;

namespace velmora {

// The process's one audio output (SDL2_mixer over SDL's audio subsystem), opened on first use
// by the ringtone channel and the clip players and kept until the process ends. True when it
// is open. Without a sound device opening fails, and it is tried again at most every few
// seconds, on the next use after that; until then everything runs on silently.
bool audioOutputAvailable();

// The ringtone channel over SDL_mixer's one music stream. Plays MP3, WAV (also AIFF), OGG
// Vorbis, Opus and FLAC, from a file or from memory. Make one per process: the music stream
// is one.
//
// Without an audio output the channel behaves as one on which every ringtone ends at once:
// a file or buffer that is audio by its header still opens and gets an id (so the alarm window
// takes the same path as with sound), play(), pause() and setVolume() do nothing, and
// isActive() is false. Whether the audio decodes at all can only be told with an output open;
// without one, data whose header looks right counts as audio.
class SdlRingtoneChannel final : public RingtoneChannel {
public:
    SdlRingtoneChannel();
    ~SdlRingtoneChannel() override;
    SdlRingtoneChannel(const SdlRingtoneChannel&) = delete;
    SdlRingtoneChannel& operator=(const SdlRingtoneChannel&) = delete;

    // 0 for an empty path, a missing or unreadable file, a folder, and a file that is not one
    // of the formats above.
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
    StreamId currentStream() const override;

private:
    struct Stream;
    StreamId adopt(std::unique_ptr<Stream> stream);
    bool ownsMusic() const;

    std::unique_ptr<Stream> stream_;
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
    void cutOff();
    void reportLater(bool played);
    void report(quint64 generation, bool played);

    int channel_ = -1;
    Mix_Chunk* chunk_ = nullptr;
    // Counts the clips started and cut off: a report carries the count it was made for and is
    // dropped when the count has moved on since. Read by the audio thread.
    std::atomic<quint64> generation_{0};
};

} // namespace velmora
