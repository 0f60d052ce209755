// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The audio libraries (SDL2_mixer with SDL2, and libpulse) are loaded when the first sound is
// prepared, not when the process starts: they and the decoders and drivers they pull in take
// some 5 MB that a monitor waiting for its next alarm has no use for. Each function of theirs
// that Sound.cpp and OutputCheck.cpp call is defined here under its own name; its first call
// loads the library and looks the function up, and every later call goes straight through.
// A function used there without a line here does not link, since the programs no longer link
// the libraries themselves. When a library cannot be loaded, its functions answer as they do
// when no audio output can be had (an error, nothing opened), so sounds stay silent and the
// alarm window says why, instead of the monitor ending.
#include "platform/AudioLibraries.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdio>
#include <dlfcn.h>
#include <pulse/pulseaudio.h>
#include <type_traits>

namespace velmora {

namespace {

enum class Library { Mixer, Sdl, Pulse };

void* handle(Library library) {
    // SDL2 comes with the mixer, which links it; both are looked up through their own names.
    const auto open = [](const char* soname) {
        void* loaded = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!loaded)
            std::fprintf(stderr, "TikoraJk: 无法载入音频库 %s：%s\n", soname, dlerror());
        return loaded;
    };
    switch (library) {
    case Library::Mixer: {
        static void* const mixer = open("libSDL2_mixer-2.0.so.0");
        return mixer;
    }
    case Library::Sdl: {
        static void* const sdl = handle(Library::Mixer) ? open("libSDL2-2.0.so.0") : nullptr;
        return sdl;
    }
    case Library::Pulse: {
        static void* const pulse = open("libpulse.so.0");
        return pulse;
    }
    }
    return nullptr;
}

template <typename Function> Function lookUp(Library library, const char* name) {
    void* const lib = handle(library);
    void* const symbol = lib ? dlsym(lib, name) : nullptr;
    if (lib && !symbol)
        std::fprintf(stderr, "TikoraJk: 音频库缺少函数 %s\n", name);
    return reinterpret_cast<Function>(symbol);
}

// What a function answers when its library is missing: a failure wherever it returns a status
// (-1 for the functions that give 0 or a channel on success), and nothing opened otherwise.
template <typename Result> Result unavailable() {
    if constexpr (std::is_same_v<Result, int>)
        return -1;
    else if constexpr (!std::is_void_v<Result>)
        return Result{};
}

} // namespace

bool audioLibrariesLoaded() {
    return handle(Library::Mixer) && handle(Library::Sdl) && handle(Library::Pulse);
}

} // namespace velmora

using velmora::Library;

#define VELMORA_FORWARD(library, Result, name, parameters, arguments)                              \
    extern "C" Result name parameters {                                                            \
        static const auto real = velmora::lookUp<decltype(&name)>(Library::library, #name);        \
        if (!real)                                                                                 \
            return velmora::unavailable<Result>();                                                 \
        return real arguments;                                                                     \
    }

VELMORA_FORWARD(Mixer, Mix_Chunk*, Mix_LoadWAV_RW, (SDL_RWops * src, int freesrc), (src, freesrc))
VELMORA_FORWARD(Mixer, Mix_Music*, Mix_LoadMUSType_RW,
                (SDL_RWops * src, Mix_MusicType type, int freesrc), (src, type, freesrc))
VELMORA_FORWARD(Mixer, double, Mix_GetMusicPosition, (Mix_Music * music), (music))
VELMORA_FORWARD(Mixer, int, Mix_AllocateChannels, (int numchans), (numchans))
VELMORA_FORWARD(Mixer, int, Mix_FadeInMusicPos,
                (Mix_Music * music, int loops, int ms, double position),
                (music, loops, ms, position))
VELMORA_FORWARD(Mixer, int, Mix_HaltChannel, (int channel), (channel))
VELMORA_FORWARD(Mixer, int, Mix_HaltMusic, (), ())
VELMORA_FORWARD(Mixer, int, Mix_Init, (int flags), (flags))
VELMORA_FORWARD(Mixer, int, Mix_OpenAudioDevice,
                (int frequency, Uint16 format, int channels, int chunksize, const char* device,
                 int allowed_changes),
                (frequency, format, channels, chunksize, device, allowed_changes))
VELMORA_FORWARD(Mixer, int, Mix_PausedMusic, (), ())
VELMORA_FORWARD(Mixer, int, Mix_PlayChannel, (int channel, Mix_Chunk* chunk, int loops),
                (channel, chunk, loops))
VELMORA_FORWARD(Mixer, int, Mix_PlayMusic, (Mix_Music * music, int loops), (music, loops))
VELMORA_FORWARD(Mixer, int, Mix_Playing, (int channel), (channel))
VELMORA_FORWARD(Mixer, int, Mix_PlayingMusic, (), ())
VELMORA_FORWARD(Mixer, int, Mix_VolumeMusic, (int volume), (volume))
VELMORA_FORWARD(Mixer, void, Mix_ChannelFinished, (void (*channel_finished)(int channel)),
                (channel_finished))
VELMORA_FORWARD(Mixer, void, Mix_CloseAudio, (), ())
VELMORA_FORWARD(Mixer, void, Mix_FreeChunk, (Mix_Chunk * chunk), (chunk))
VELMORA_FORWARD(Mixer, void, Mix_FreeMusic, (Mix_Music * music), (music))
VELMORA_FORWARD(Mixer, void, Mix_PauseMusic, (), ())
VELMORA_FORWARD(Mixer, void, Mix_ResumeMusic, (), ())
VELMORA_FORWARD(Pulse, const char*, pa_proplist_gets, (const pa_proplist* p, const char* key),
                (p, key))
VELMORA_FORWARD(Pulse, int, pa_context_connect,
                (pa_context * c, const char* server, pa_context_flags_t flags,
                 const pa_spawn_api* api),
                (c, server, flags, api))
VELMORA_FORWARD(Pulse, int, pa_cvolume_equal, (const pa_cvolume* a, const pa_cvolume* b), (a, b))
VELMORA_FORWARD(Pulse, int, pa_mainloop_dispatch, (pa_mainloop * m), (m))
VELMORA_FORWARD(Pulse, int, pa_mainloop_poll, (pa_mainloop * m), (m))
VELMORA_FORWARD(Pulse, int, pa_mainloop_prepare, (pa_mainloop * m, int timeout), (m, timeout))
VELMORA_FORWARD(Pulse, int, pa_proplist_sets, (pa_proplist * p, const char* key, const char* value),
                (p, key, value))
VELMORA_FORWARD(Pulse, pa_context*, pa_context_new_with_proplist,
                (pa_mainloop_api * mainloop, const char* name, const pa_proplist* proplist),
                (mainloop, name, proplist))
VELMORA_FORWARD(Pulse, pa_context_state_t, pa_context_get_state, (const pa_context* c), (c))
VELMORA_FORWARD(Pulse, pa_cvolume*, pa_cvolume_set,
                (pa_cvolume * a, unsigned channels, pa_volume_t v), (a, channels, v))
VELMORA_FORWARD(Pulse, pa_mainloop*, pa_mainloop_new, (), ())
VELMORA_FORWARD(Pulse, pa_mainloop_api*, pa_mainloop_get_api, (pa_mainloop * m), (m))
VELMORA_FORWARD(Pulse, pa_operation*, pa_context_get_server_info,
                (pa_context * c, pa_server_info_cb_t cb, void* userdata), (c, cb, userdata))
VELMORA_FORWARD(Pulse, pa_operation*, pa_context_get_sink_info_by_index,
                (pa_context * c, uint32_t idx, pa_sink_info_cb_t cb, void* userdata),
                (c, idx, cb, userdata))
VELMORA_FORWARD(Pulse, pa_operation*, pa_context_get_sink_info_by_name,
                (pa_context * c, const char* name, pa_sink_info_cb_t cb, void* userdata),
                (c, name, cb, userdata))
VELMORA_FORWARD(Pulse, pa_operation*, pa_context_get_sink_input_info_list,
                (pa_context * c, pa_sink_input_info_cb_t cb, void* userdata), (c, cb, userdata))
VELMORA_FORWARD(Pulse, pa_operation*, pa_context_set_sink_input_mute,
                (pa_context * c, uint32_t idx, int mute, pa_context_success_cb_t cb,
                 void* userdata),
                (c, idx, mute, cb, userdata))
VELMORA_FORWARD(Pulse, pa_operation*, pa_context_set_sink_input_volume,
                (pa_context * c, uint32_t idx, const pa_cvolume* volume, pa_context_success_cb_t cb,
                 void* userdata),
                (c, idx, volume, cb, userdata))
VELMORA_FORWARD(Pulse, pa_operation*, pa_context_set_sink_mute_by_index,
                (pa_context * c, uint32_t idx, int mute, pa_context_success_cb_t cb,
                 void* userdata),
                (c, idx, mute, cb, userdata))
VELMORA_FORWARD(Pulse, pa_operation*, pa_context_set_sink_volume_by_index,
                (pa_context * c, uint32_t idx, const pa_cvolume* volume, pa_context_success_cb_t cb,
                 void* userdata),
                (c, idx, volume, cb, userdata))
VELMORA_FORWARD(Pulse, pa_operation_state_t, pa_operation_get_state, (const pa_operation* o), (o))
VELMORA_FORWARD(Pulse, pa_proplist*, pa_proplist_new, (), ())
VELMORA_FORWARD(Pulse, pa_volume_t, pa_cvolume_max, (const pa_cvolume* a), (a))
VELMORA_FORWARD(Pulse, void, pa_context_disconnect, (pa_context * c), (c))
VELMORA_FORWARD(Pulse, void, pa_context_unref, (pa_context * c), (c))
VELMORA_FORWARD(Pulse, void, pa_mainloop_free, (pa_mainloop * m), (m))
VELMORA_FORWARD(Pulse, void, pa_operation_cancel, (pa_operation * o), (o))
VELMORA_FORWARD(Pulse, void, pa_operation_unref, (pa_operation * o), (o))
VELMORA_FORWARD(Pulse, void, pa_proplist_free, (pa_proplist * p), (p))
VELMORA_FORWARD(Sdl, SDL_AudioSpec*, SDL_LoadWAV_RW,
                (SDL_RWops * src, int freesrc, SDL_AudioSpec* format, Uint8** audio_buf,
                 Uint32* audio_len),
                (src, freesrc, format, audio_buf, audio_len))
VELMORA_FORWARD(Sdl, SDL_AudioStatus, SDL_GetAudioDeviceStatus, (SDL_AudioDeviceID dev), (dev))
VELMORA_FORWARD(Sdl, SDL_RWops*, SDL_RWFromConstMem, (const void* mem, int size), (mem, size))
VELMORA_FORWARD(Sdl, SDL_bool, SDL_ResetHint, (const char* name), (name))
VELMORA_FORWARD(Sdl, SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))
VELMORA_FORWARD(Sdl, const char*, SDL_GetCurrentAudioDriver, (), ())
VELMORA_FORWARD(Sdl, int, SDL_InitSubSystem, (Uint32 flags), (flags))
VELMORA_FORWARD(Sdl, void, SDL_FreeWAV, (Uint8 * audio_buf), (audio_buf))
VELMORA_FORWARD(Sdl, void, SDL_QuitSubSystem, (Uint32 flags), (flags))

// The reason the library could not be loaded stands in for SDL's own error text.
extern "C" const char* SDL_GetError(void) {
    static const auto real = velmora::lookUp<decltype(&SDL_GetError)>(Library::Sdl, "SDL_GetError");
    return real ? real() : "无法载入音频库";
}
