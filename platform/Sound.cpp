// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Sound.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QScopeGuard>
#include <QTimer>
#include <QtDebug>
#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora {

namespace {

// ---- The audio output ----------------------------------------------------------------------

constexpr int OutputRate = 44100;
constexpr int OutputChannels = 2;
constexpr int OutputFrames = 2048; // about 46 ms per mixing round

void SDLCALL onChannelFinished(int channel);

// What the sound server shows of our stream: the program, what it plays and its role, by which
// the desktop's mixer lists it and a policy for alarms or notices applies.
struct StreamIdentity {
    QString mediaName;
    AudioRole role = AudioRole::Event;
    bool operator==(const StreamIdentity&) const = default;
};

const char* roleName(AudioRole role) {
    return role == AudioRole::Alarm ? "alarm" : "event";
}

bool openOutput(const StreamIdentity& identity) {
    // SDL would otherwise take SIGINT and SIGTERM for itself and the process would no longer
    // end on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, AudioApplicationName);
    const QByteArray media = (identity.mediaName.isEmpty() ? QString::fromUtf8(AudioApplicationName)
                                                           : identity.mediaName)
                                 .toUtf8();
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, media.constData());
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, roleName(identity.role));
    // SDL's PulseAudio driver passes no role on; the client library takes one more property
    // from PULSE_PROP when SDL connects, and the server gives it to the client's streams. Set
    // for the opening only, so that the programs the monitor starts do not inherit it.
    const bool hadProps = qEnvironmentVariableIsSet("PULSE_PROP");
    const QByteArray props = qgetenv("PULSE_PROP");
    qputenv("PULSE_PROP", (props.isEmpty() ? QByteArray() : props + ' ') +
                              "media.role=" + roleName(identity.role));
    const auto restoreProps = qScopeGuard([&] {
        if (hadProps)
            qputenv("PULSE_PROP", props);
        else
            qunsetenv("PULSE_PROP");
    });
    // The desktop's sound server (PulseAudio, or PipeWire's PulseAudio service) when one runs,
    // else the sound card itself; SDL_AUDIODRIVER in the environment still decides over this.
    // Should neither open, SDL's own order of drivers gets its turn.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "pulseaudio,alsa");
    bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!started) {
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    if (!started)
        return false;
    prepareAudio();
    if (Mix_OpenAudioDevice(OutputRate, AUDIO_S16SYS, OutputChannels, OutputFrames, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) !=
        0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_ChannelFinished(&onChannelFinished);
    return true;
}

// Whether the device under an open output has gone away (unplugged, the sound server ended):
// SDL then reports every device of the process as stopped, while the mixer opened one and
// keeps it unpaused.
bool deviceLost() {
    for (SDL_AudioDeviceID id = 1; id <= 16; ++id)
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED)
            return false;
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

// What a ringtone may be at most: the bytes of its file, and the samples of a WAV file that is
// decoded whole. An hour of MP3 at 128 kbit/s, or six minutes of CD-quality samples.
constexpr qint64 MaxRingtoneBytes = 64 << 20;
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

// Audio ready for the music decoder: the bytes it reads and their type.
struct Prepared {
    Mix_MusicType type = MUS_NONE; // MUS_NONE: not playable
    QByteArray bytes;
};

// The music decoder reads WAV files of plain samples only; other WAV encodings (ADPCM, A-law,
// mu-law, the extensible layout) are decoded whole here by SDL's WAV reader, within the limits
// above. Needs no audio output.
Prepared prepare(QByteArray data, Mix_MusicType type) {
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

// Reads and prepares a ringtone file; runs on a worker thread. What its first bytes rule out
// is not read any further.
Prepared readRingtone(const QString& path) {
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
    return prepare(std::move(data), type);
}

// Reads a ringtone file on a worker thread and waits for it until the deadline. A read that
// takes longer goes on alone and its result is dropped.
Prepared readRingtoneInTime(const QString& path) {
    struct Job {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        Prepared result;
    };
    auto job = std::make_shared<Job>();
    try {
        std::thread([job, path] {
            Prepared result = readRingtone(path);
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

int mixerVolume(double volume) {
    if (!(volume > 0.0)) // NaN too
        return 0;
    return volume >= 1.0 ? MIX_MAX_VOLUME : int(std::lround(volume * MIX_MAX_VOLUME));
}

// The ringtone channel that last started the music stream. The stream is one per process, so
// a channel that is not its owner has nothing sounding.
const void* musicOwner = nullptr;
RingtoneChannel::StreamId lastStreamId = 0;

void closeOutputAtExit();

} // namespace

// ---- Opening and resting -------------------------------------------------------------------

struct AudioOutput {
    static AudioOutput& instance() {
        static auto* output = new AudioOutput; // never freed: the audio thread may outlive main
        return *output;
    }

    // Every sound starts here; the rest counts from the later of its start and the last moment
    // anything was seen playing.
    bool acquire(const StreamIdentity* wanted = nullptr) {
        if (open && deviceLost())
            close(); // the device went away: open a new one
        // A ringtone of another alarm opens the stream anew under its own name, unless a clip
        // is sounding on the stream as it is.
        if (open && wanted && !(*wanted == identity) && Mix_Playing(-1) == 0)
            close();
        if (open) {
            lastSound = std::chrono::steady_clock::now();
            return true;
        }
        if (closedForGood)
            return false;
        identity = wanted ? *wanted : StreamIdentity{};
        if (!openOutput(identity)) {
            if (!failureLogged) {
                qInfo("没有音频输出，声音不会播放：%s", SDL_GetError());
                failureLogged = true;
            }
            return false;
        }
        open = true;
        lastSound = std::chrono::steady_clock::now();
        if (!exitHookSet) {
            // Stops the audio thread before the rest of the process is torn down.
            std::atexit(&closeOutputAtExit);
            exitHookSet = true;
        }
        if (!restTimer && QCoreApplication::instance()) {
            restTimer = new QTimer;
            QObject::connect(restTimer, &QTimer::timeout, [this] { restTick(); });
        }
        if (restTimer) {
            restTimer->setInterval(std::clamp(rest / 2, std::chrono::milliseconds(50),
                                              std::chrono::milliseconds(1000)));
            restTimer->start();
        }
        return true;
    }

    // Frees what was made for the device, then the device and SDL's audio subsystem.
    void close() {
        if (!open)
            return;
        for (SdlRingtoneChannel* channel : channels)
            channel->releaseOutput();
        for (SdlClipPlayer* player : players)
            player->releaseOutput();
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        open = false;
        if (restTimer)
            restTimer->stop();
    }

    void restTick() {
        if (!open) {
            restTimer->stop();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (deviceLost())
            close(); // the next sound opens a new one
        else if (Mix_Playing(-1) > 0 || (Mix_PlayingMusic() && !pausedMusicCanRest()))
            lastSound = now;
        else if (now - lastSound >= rest)
            close();
    }

    // A paused ringtone whose place is known lets the output rest; it resumes from there.
    bool pausedMusicCanRest() const;

    template <typename T> static void forget(std::vector<T*>& list, T* item) {
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    }

    bool open = false;
    StreamIdentity identity;                // the open stream's, or the one the next opens with
    std::atomic<bool> closedForGood{false}; // the process is ending; read by the audio thread
    bool failureLogged = false;
    bool exitHookSet = false;
    std::chrono::milliseconds rest{3000};
    std::chrono::steady_clock::time_point lastSound;
    QTimer* restTimer = nullptr;
    std::vector<SdlRingtoneChannel*> channels;
    std::vector<SdlClipPlayer*> players;
};

namespace {
void closeOutputAtExit() {
    AudioOutput& output = AudioOutput::instance();
    output.closedForGood = true;
    output.close();
}
} // namespace

bool audioOutputAvailable() {
    return AudioOutput::instance().acquire();
}

namespace {
// A ringtone opens the output as the alarm it belongs to.
bool acquireForRingtone(const QString& mediaName) {
    const StreamIdentity identity{mediaName, AudioRole::Alarm};
    return AudioOutput::instance().acquire(&identity);
}
} // namespace

bool audioOutputOpen() {
    return AudioOutput::instance().open;
}

void prepareAudio() {
    static bool decodersLoaded = false;
    if (!decodersLoaded) {
        // A format whose decoder is missing just fails to open.
        Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_OPUS);
        decodersLoaded = true;
    }
}

QString audioDriver() {
    if (!AudioOutput::instance().open)
        return QString();
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? QString::fromUtf8(name) : QString();
}

void setAudioOutputRest(std::chrono::milliseconds rest) {
    AudioOutput::instance().rest = rest;
}

// ---- Ringtone channel ----------------------------------------------------------------------

struct SdlRingtoneChannel::Stream {
    ~Stream() { release(); }

    // The music is made for the open output and freed before the output closes.
    bool load() {
        if (!music) {
            SDL_RWops* source = SDL_RWFromConstMem(bytes.constData(), int(bytes.size()));
            music = source ? Mix_LoadMUSType_RW(source, type, SDL_TRUE) : nullptr;
        }
        return music != nullptr;
    }
    void release() {
        if (music)
            Mix_FreeMusic(music); // halts it first when it is the one playing
        music = nullptr;
    }

    StreamId id = 0;
    Mix_MusicType type = MUS_NONE;
    QByteArray bytes;           // what `music` reads, which must outlive it
    Mix_Music* music = nullptr; // null while no output is open
    double volume = 1.0;
    // Where a paused stream stood when the output rested under it, in seconds; below 0: it
    // did not. Such a stream is still paused, and active.
    double restingAt = -1;
};

bool AudioOutput::pausedMusicCanRest() const {
    if (!Mix_PausedMusic())
        return false;
    for (const SdlRingtoneChannel* channel : channels)
        if (channel == musicOwner && channel->stream_ && channel->stream_->music)
            return Mix_GetMusicPosition(channel->stream_->music) >= 0;
    return false;
}

SdlRingtoneChannel::SdlRingtoneChannel() {
    AudioOutput::instance().channels.push_back(this);
}

SdlRingtoneChannel::~SdlRingtoneChannel() {
    stop();
    AudioOutput::forget(AudioOutput::instance().channels, this);
}

RingtoneChannel::StreamId SdlRingtoneChannel::openFile(const QString& path) {
    stop();
    if (path.isEmpty())
        return 0;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxRingtoneBytes)
        return 0;
    Prepared audio = readRingtoneInTime(path);
    if (audio.type == MUS_NONE)
        return 0;
    auto stream = std::make_unique<Stream>();
    stream->type = audio.type;
    stream->bytes = std::move(audio.bytes);
    if (acquireForRingtone(mediaName_) && !stream->load())
        return 0;
    return adopt(std::move(stream));
}

RingtoneChannel::StreamId SdlRingtoneChannel::openMemory(const QByteArray& data) {
    stop();
    const Mix_MusicType type = musicTypeOf(data.left(SniffLength));
    if (type == MUS_NONE || data.size() > MaxRingtoneBytes)
        return 0;
    // A copy of its own: the caller's array may only borrow its bytes (fromRawData).
    Prepared audio = prepare(QByteArray(data.constData(), data.size()), type);
    if (audio.type == MUS_NONE)
        return 0;
    auto stream = std::make_unique<Stream>();
    stream->type = audio.type;
    stream->bytes = std::move(audio.bytes);
    if (acquireForRingtone(mediaName_) && !stream->load())
        return 0;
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

void SdlRingtoneChannel::releaseOutput() {
    if (ownsMusic() && Mix_PlayingMusic() && Mix_PausedMusic())
        stream_->restingAt = Mix_GetMusicPosition(stream_->music);
    if (musicOwner == this)
        musicOwner = nullptr;
    if (stream_)
        stream_->release();
}

void SdlRingtoneChannel::play(bool restart) {
    if (!stream_)
        return;
    if (!restart && ownsMusic() && Mix_PlayingMusic()) {
        if (Mix_PausedMusic())
            Mix_ResumeMusic();
        return;
    }
    const double from = restart ? -1 : stream_->restingAt;
    stream_->restingAt = -1;
    // The output may have rested, or failed before: this sound opens it again.
    if (!acquireForRingtone(mediaName_) || !stream_->load())
        return;
    Mix_VolumeMusic(mixerVolume(loudness()));
    // Plays once; also lifts a pause left over from the stream before. A stream paused while
    // the output rested goes on where it stood.
    const int started = from > 0 ? Mix_FadeInMusicPos(stream_->music, 1, 0, from)
                                 : Mix_PlayMusic(stream_->music, 1);
    if (started != 0)
        return;
    musicOwner = this;
    // The music stream is one: a stream that another channel paused is over.
    for (SdlRingtoneChannel* other : AudioOutput::instance().channels)
        if (other != this && other->stream_)
            other->stream_->restingAt = -1;
}

bool SdlRingtoneChannel::isActive() const {
    // A paused stream is still the one playing.
    return (ownsMusic() && Mix_PlayingMusic() != 0) || (stream_ && stream_->restingAt >= 0);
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
        Mix_VolumeMusic(mixerVolume(loudness()));
}

void SdlRingtoneChannel::stop() {
    fadeMs_ = 0;
    if (fadeTimer_)
        fadeTimer_->stop();
    if (!stream_)
        return;
    if (ownsMusic()) {
        Mix_HaltMusic();
        musicOwner = nullptr;
    }
    stream_.reset();
}

// Volume steps of a rise, about 30 a second: finer than the ear follows.
constexpr int FadeStepMs = 33;

void SdlRingtoneChannel::fadeIn(int ms) {
    fadeMs_ = std::max(ms, 0);
    fadeStart_ = std::chrono::steady_clock::now();
    if (fadeMs_ > 0 && !fadeTimer_ && QCoreApplication::instance()) {
        fadeTimer_ = std::make_unique<QTimer>();
        fadeTimer_->setInterval(FadeStepMs);
        QObject::connect(fadeTimer_.get(), &QTimer::timeout, [this] { fadeStep(); });
    }
    if (fadeTimer_) {
        if (fadeMs_ > 0)
            fadeTimer_->start();
        else
            fadeTimer_->stop();
    }
    fadeStep();
}

double SdlRingtoneChannel::loudness() const {
    if (!stream_)
        return 0.0;
    if (fadeMs_ <= 0)
        return stream_->volume;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - fadeStart_);
    return stream_->volume * std::clamp(double(elapsed.count()) / fadeMs_, 0.0, 1.0);
}

void SdlRingtoneChannel::fadeStep() {
    const double now = loudness();
    if (ownsMusic() && Mix_PlayingMusic())
        Mix_VolumeMusic(mixerVolume(now));
    if (fadeMs_ > 0 &&
        std::chrono::steady_clock::now() - fadeStart_ >= std::chrono::milliseconds(fadeMs_)) {
        fadeMs_ = 0; // risen
        if (fadeTimer_)
            fadeTimer_->stop();
    }
}

void SdlRingtoneChannel::setMediaName(const QString& name) {
    mediaName_ = name;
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
        return channel;
    }

    void release(int channel) {
        std::lock_guard lock(mutex);
        owners[std::size_t(channel)] = nullptr;
    }

    // On the audio thread, or on the player's thread while it halts its channel.
    void finished(int channel) {
        std::lock_guard lock(mutex);
        if (AudioOutput::instance().closedForGood || channel < 0 ||
            std::size_t(channel) >= owners.size())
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

SdlClipPlayer::SdlClipPlayer(QObject* parent) : ClipPlayer(parent) {
    AudioOutput::instance().players.push_back(this);
}

SdlClipPlayer::~SdlClipPlayer() {
    AudioOutput::forget(AudioOutput::instance().players, this);
    if (channel_ >= 0) {
        ClipChannels::instance().release(channel_);
        if (audioOutputOpen())
            Mix_HaltChannel(channel_);
    }
    if (chunk_)
        Mix_FreeChunk(chunk_);
}

// A chunk is made for the open output and freed before the output closes.
void SdlClipPlayer::releaseOutput() {
    if (chunk_) {
        Mix_HaltChannel(channel_);
        Mix_FreeChunk(chunk_);
        chunk_ = nullptr;
    }
}

void SdlClipPlayer::cutOff() {
    // Halt first: a finish reported by the halt carries the old count and is dropped.
    if (chunk_) {
        Mix_HaltChannel(channel_);
        Mix_FreeChunk(chunk_);
        chunk_ = nullptr;
    }
    ++generation_;
}

void SdlClipPlayer::play(const QByteArray& clip) {
    cutOff();
    // The output may have rested, or failed before: this clip opens it again.
    if (musicTypeOf(clip.left(SniffLength)) == MUS_NONE || clip.size() > INT_MAX ||
        !audioOutputAvailable()) {
        reportLater(false);
        return;
    }
    if (channel_ < 0)
        channel_ = ClipChannels::instance().acquire(this);
    // A newly opened output starts with the mixer's default number of channels.
    if (Mix_AllocateChannels(-1) <= channel_)
        Mix_AllocateChannels(channel_ + 1);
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
        Mix_FreeChunk(chunk_);
        chunk_ = nullptr;
    }
    ++generation_;
    emit finished(played);
}

} // namespace velmora
