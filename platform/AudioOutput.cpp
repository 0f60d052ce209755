// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/AudioOutput.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTimer>
#include <QtDebug>
#include <SDL_mixer.h>
#include <cstdlib>

namespace velmora {

namespace {

constexpr int OutputRate = 44100;
constexpr int OutputChannels = 2;
constexpr int OutputFrames = 2048; // about 46 ms per mixing round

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
    Mix_ChannelFinished(&onClipChannelFinished);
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

void closeOutputAtExit() {
    AudioOutput& output = AudioOutput::instance();
    output.closedForGood = true;
    output.close();
}

} // namespace

AudioOutput& AudioOutput::instance() {
    static auto* output = new AudioOutput; // never freed: the audio thread may outlive main
    return *output;
}

bool AudioOutput::acquire(const StreamIdentity* wanted) {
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
        restTimer->setInterval(
            std::clamp(rest / 2, std::chrono::milliseconds(50), std::chrono::milliseconds(1000)));
        restTimer->start();
    }
    return true;
}

void AudioOutput::close() {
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

void AudioOutput::restTick() {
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

bool acquireForRingtone(const QString& mediaName) {
    const StreamIdentity identity{mediaName, AudioRole::Alarm};
    return AudioOutput::instance().acquire(&identity);
}

bool audioOutputAvailable() {
    return AudioOutput::instance().acquire();
}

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

} // namespace velmora
