// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Sound.h"

#include <QString>
#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

class QTimer;

// The process's one audio output as the sound channels share it: opened by the first sound,
// rested after the last, opened anew when its device has gone away. Used by the channels alone;
// the programs use the functions in Sound.h.
namespace velmora {

// What the sound server shows of our stream: the program, what it plays and its role, by which
// the desktop's mixer lists it and a policy for alarms or notices applies.
struct StreamIdentity {
    QString mediaName;
    AudioRole role = AudioRole::Event;
    bool operator==(const StreamIdentity&) const = default;
};

// The output's state and the channels and players made for it, whose sounds it frees before it
// closes.
struct AudioOutput {
    static AudioOutput& instance();

    // Every sound starts here; the rest counts from the later of its start and the last moment
    // anything was seen playing. With `wanted`, the stream opens under that identity.
    bool acquire(const StreamIdentity* wanted = nullptr);
    // Frees what was made for the device, then the device and SDL's audio subsystem.
    void close();
    void restTick();

    // A paused ringtone whose place is known lets the output rest; it resumes from there.
    // Beside the ringtone channel, which knows whose the music stream is.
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

// A ringtone opens the output as the alarm it belongs to.
bool acquireForRingtone(const QString& mediaName);

// Where SDL_mixer reports, on its audio thread, that a mixer channel has finished its clip.
void SDLCALL onClipChannelFinished(int channel);

} // namespace velmora
