// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/AudioFormat.h"
#include "platform/AudioOutput.h"
#include "platform/Sound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <SDL_mixer.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

// The ringtone channel over SDL_mixer's one music stream.
namespace velmora {

namespace {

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
    return openPrepared(readRingtoneInTime(path));
}

RingtoneChannel::StreamId SdlRingtoneChannel::openMemory(const QByteArray& data) {
    stop();
    const Mix_MusicType type = musicTypeOf(data.left(SniffLength));
    if (type == MUS_NONE || data.size() > MaxRingtoneBytes)
        return 0;
    // A copy of its own: the caller's array may only borrow its bytes (fromRawData).
    return openPrepared(prepareRingtone(QByteArray(data.constData(), data.size()), type));
}

RingtoneChannel::StreamId SdlRingtoneChannel::openPrepared(PreparedAudio&& audio) {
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

} // namespace velmora
