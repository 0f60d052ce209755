#include "platform/Sound.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QtDebug>
#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace velmora {

namespace {

// ---- The audio output ----------------------------------------------------------------------

constexpr int OutputRate = 44100;
constexpr int OutputChannels = 2;
constexpr int OutputFrames = 2048; // about 46 ms per mixing round
constexpr auto RetryAfter = std::chrono::seconds(5);

bool outputOpen = false;
bool outputClosedForGood = false; // the process is ending
bool failureLogged = false;
std::chrono::steady_clock::time_point lastFailure;
bool everFailed = false;

void SDLCALL onChannelFinished(int channel);

void closeOutputAtExit() {
    if (!outputOpen)
        return;
    outputClosedForGood = true;
    outputOpen = false;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool openOutput() {
    // SDL would otherwise take SIGINT and SIGTERM for itself and the process would no longer
    // end on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty()) {
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME,
                    QCoreApplication::applicationName().toUtf8().constData());
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    static bool decodersLoaded = false;
    if (!decodersLoaded) {
        // Loads the decoders up front; a format whose decoder is missing just fails to open.
        Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_OPUS);
        decodersLoaded = true;
    }
    if (Mix_OpenAudioDevice(OutputRate, AUDIO_S16SYS, OutputChannels, OutputFrames, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) !=
        0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_ChannelFinished(&onChannelFinished);
    static bool exitHookSet = false;
    if (!exitHookSet) {
        // Stops the audio thread before the rest of the process is torn down.
        std::atexit(&closeOutputAtExit);
        exitHookSet = true;
    }
    return true;
}

// ---- What a file or buffer holds, by its first bytes ---------------------------------------

constexpr qsizetype SniffLength = 64;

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

// Loads music of `type` from the data that `open` gives a fresh reader for. The music decoder
// reads WAV files of plain samples only; other WAV encodings (ADPCM, A-law, mu-law) are decoded
// whole by SDL's WAV reader and played from `keep`, which must then outlive the music.
Mix_Music* loadMusic(const std::function<SDL_RWops*()>& open, Mix_MusicType type,
                     QByteArray& keep) {
    SDL_RWops* source = open();
    if (!source)
        return nullptr;
    Mix_Music* music = Mix_LoadMUSType_RW(source, type, SDL_TRUE); // closes `source`
    if (music || type != MUS_WAV)
        return music;

    source = open();
    if (!source)
        return nullptr;
    SDL_AudioSpec layout{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(source, 1, &layout, &samples, &length))
        return nullptr;
    const QByteArray plain = plainWav(layout, samples, length);
    SDL_FreeWAV(samples);
    if (plain.isEmpty())
        return nullptr;
    keep = plain;
    source = SDL_RWFromConstMem(keep.constData(), int(keep.size()));
    return source ? Mix_LoadMUSType_RW(source, MUS_WAV, SDL_TRUE) : nullptr;
}

int mixerVolume(double volume) {
    if (!(volume > 0.0)) // NaN too
        return 0;
    return volume >= 1.0 ? MIX_MAX_VOLUME : int(std::lround(volume * MIX_MAX_VOLUME));
}

// The ringtone channel that last started the music stream. The stream is one per process, so
// a channel that is not its owner has nothing sounding.
const void* musicOwner = nullptr;
RingtoneChannel::StreamId lastStreamId = 0;

} // namespace

bool audioOutputAvailable() {
    if (outputOpen)
        return true;
    if (outputClosedForGood)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (everFailed && now - lastFailure < RetryAfter)
        return false;
    if (openOutput()) {
        outputOpen = true;
        return true;
    }
    everFailed = true;
    lastFailure = now;
    if (!failureLogged) {
        qInfo("No audio output, sounds stay silent: %s", SDL_GetError());
        failureLogged = true;
    }
    return false;
}

// ---- Ringtone channel ----------------------------------------------------------------------

struct SdlRingtoneChannel::Stream {
    ~Stream() {
        if (music)
            Mix_FreeMusic(music); // halts it first when it is the one playing
    }

    StreamId id = 0;
    Mix_Music* music = nullptr; // null without an audio output
    QByteArray bytes;           // data that `music` reads, which must outlive it
    double volume = 1.0;
};

SdlRingtoneChannel::SdlRingtoneChannel() = default;

SdlRingtoneChannel::~SdlRingtoneChannel() {
    stop();
}

RingtoneChannel::StreamId SdlRingtoneChannel::openFile(const QString& path) {
    stop();
    if (path.isEmpty())
        return 0;
    const QFileInfo info(path);
    if (!info.isFile())
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    Mix_MusicType type = musicTypeOf(file.read(SniffLength));
    file.close();
    // MP3 files may start with some junk before the first frame; the decoder looks past it.
    if (type == MUS_NONE && info.suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0)
        type = MUS_MP3;
    if (type == MUS_NONE)
        return 0;

    auto stream = std::make_unique<Stream>();
    if (audioOutputAvailable()) {
        const QByteArray name = QFile::encodeName(path);
        stream->music =
            loadMusic([&] { return SDL_RWFromFile(name.constData(), "rb"); }, type, stream->bytes);
        if (!stream->music)
            return 0;
    }
    return adopt(std::move(stream));
}

RingtoneChannel::StreamId SdlRingtoneChannel::openMemory(const QByteArray& data) {
    stop();
    const Mix_MusicType type = musicTypeOf(data.left(SniffLength));
    if (type == MUS_NONE || data.size() > INT_MAX)
        return 0;

    auto stream = std::make_unique<Stream>();
    // A copy of its own: the caller's array may only borrow its bytes (fromRawData).
    stream->bytes = QByteArray(data.constData(), data.size());
    if (audioOutputAvailable()) {
        const QByteArray& bytes = stream->bytes;
        stream->music =
            loadMusic([&] { return SDL_RWFromConstMem(bytes.constData(), int(bytes.size())); },
                      type, stream->bytes);
        if (!stream->music)
            return 0;
    }
    return adopt(std::move(stream));
}

RingtoneChannel::StreamId SdlRingtoneChannel::adopt(std::unique_ptr<Stream> stream) {
    stream->id = ++lastStreamId;
    stream_ = std::move(stream);
    return stream_->id;
}

bool SdlRingtoneChannel::ownsMusic() const {
    return stream_ && stream_->music && musicOwner == this;
}

void SdlRingtoneChannel::play(bool restart) {
    if (!stream_ || !stream_->music)
        return;
    if (!restart && ownsMusic() && Mix_PlayingMusic()) {
        if (Mix_PausedMusic())
            Mix_ResumeMusic();
        return;
    }
    Mix_VolumeMusic(mixerVolume(stream_->volume));
    // Plays once; also lifts a pause left over from the stream before.
    if (Mix_PlayMusic(stream_->music, 1) == 0)
        musicOwner = this;
}

bool SdlRingtoneChannel::isActive() const {
    // A paused stream is still the one playing.
    return ownsMusic() && Mix_PlayingMusic() != 0;
}

void SdlRingtoneChannel::pause() {
    if (ownsMusic() && Mix_PlayingMusic())
        Mix_PauseMusic();
}

void SdlRingtoneChannel::setVolume(double volume) {
    if (!stream_)
        return;
    stream_->volume = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    if (ownsMusic() && Mix_PlayingMusic())
        Mix_VolumeMusic(mixerVolume(stream_->volume));
}

void SdlRingtoneChannel::stop() {
    if (!stream_)
        return;
    if (ownsMusic()) {
        Mix_HaltMusic();
        musicOwner = nullptr;
    }
    stream_.reset();
}

RingtoneChannel::StreamId SdlRingtoneChannel::currentStream() const {
    return stream_ ? stream_->id : 0;
}

// ---- Clip players --------------------------------------------------------------------------

// Which player owns which mixer channel. The audio thread looks players up here when a channel
// finishes, so the table is guarded, and it is never freed: the audio thread may still run
// while the process ends. No SDL_mixer call is made with the lock held, because SDL_mixer
// holds its own lock around the finish callback.
struct ClipChannels {
    std::mutex mutex;
    std::vector<SdlClipPlayer*> owners;

    static ClipChannels& instance() {
        static auto* channels = new ClipChannels;
        return *channels;
    }

    int acquire(SdlClipPlayer* player) {
        int channel = -1;
        {
            std::lock_guard lock(mutex);
            for (std::size_t i = 0; i < owners.size(); ++i) {
                if (!owners[i]) {
                    channel = int(i);
                    break;
                }
            }
            if (channel < 0) {
                owners.push_back(nullptr);
                channel = int(owners.size()) - 1;
            }
            owners[std::size_t(channel)] = player;
        }
        if (Mix_AllocateChannels(-1) <= channel)
            Mix_AllocateChannels(channel + 1);
        return channel;
    }

    void release(int channel) {
        std::lock_guard lock(mutex);
        owners[std::size_t(channel)] = nullptr;
    }

    // On the audio thread, or on the player's thread while it halts its channel.
    void finished(int channel) {
        std::lock_guard lock(mutex);
        if (outputClosedForGood || channel < 0 || std::size_t(channel) >= owners.size())
            return;
        SdlClipPlayer* player = owners[std::size_t(channel)];
        if (!player)
            return;
        const quint64 generation = player->generation_.load();
        // Should the player go before this arrives, Qt drops the call with it.
        QMetaObject::invokeMethod(
            player, [player, generation] { player->report(generation, true); },
            Qt::QueuedConnection);
    }
};

namespace {
void SDLCALL onChannelFinished(int channel) {
    ClipChannels::instance().finished(channel);
}
} // namespace

SdlClipPlayer::SdlClipPlayer(QObject* parent) : ClipPlayer(parent) {}

SdlClipPlayer::~SdlClipPlayer() {
    if (channel_ >= 0) {
        ClipChannels::instance().release(channel_);
        if (outputOpen)
            Mix_HaltChannel(channel_);
    }
    if (chunk_ && outputOpen)
        Mix_FreeChunk(chunk_);
}

void SdlClipPlayer::cutOff() {
    // Halt first: a finish reported by the halt carries the old count and is dropped.
    if (chunk_) {
        if (outputOpen) {
            Mix_HaltChannel(channel_);
            Mix_FreeChunk(chunk_);
        }
        chunk_ = nullptr;
    }
    ++generation_;
}

void SdlClipPlayer::play(const QByteArray& clip) {
    cutOff();
    if (!audioOutputAvailable() || musicTypeOf(clip.left(SniffLength)) == MUS_NONE ||
        clip.size() > INT_MAX) {
        reportLater(false);
        return;
    }
    if (channel_ < 0)
        channel_ = ClipChannels::instance().acquire(this);
    // The chunk holds the decoded samples; the bytes are not needed once it is made.
    SDL_RWops* source = SDL_RWFromConstMem(clip.constData(), int(clip.size()));
    Mix_Chunk* chunk = source ? Mix_LoadWAV_RW(source, 1) : nullptr;
    if (!chunk) {
        reportLater(false);
        return;
    }
    if (Mix_PlayChannel(channel_, chunk, 0) < 0) {
        Mix_FreeChunk(chunk);
        reportLater(false);
        return;
    }
    chunk_ = chunk;
}

void SdlClipPlayer::stop() {
    cutOff();
}

void SdlClipPlayer::reportLater(bool played) {
    const quint64 generation = generation_.load();
    QMetaObject::invokeMethod(
        this, [this, generation, played] { report(generation, played); }, Qt::QueuedConnection);
}

void SdlClipPlayer::report(quint64 generation, bool played) {
    if (generation != generation_.load())
        return; // cut off, or already reported
    if (chunk_) {
        if (outputOpen)
            Mix_FreeChunk(chunk_);
        chunk_ = nullptr;
    }
    ++generation_;
    emit finished(played);
}

} // namespace velmora
