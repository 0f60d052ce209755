// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/AudioFormat.h"
#include "platform/AudioOutput.h"
#include "platform/Sound.h"

#include <QMetaObject>
#include <SDL_mixer.h>
#include <climits>
#include <mutex>
#include <vector>

// The clip players, each on a mixer channel of its own.
namespace velmora {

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

void SDLCALL onClipChannelFinished(int channel) {
    ClipChannels::instance().finished(channel);
}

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
