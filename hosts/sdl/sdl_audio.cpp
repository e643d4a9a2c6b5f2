// sdl_audio.cpp -- opening the audio device and feeding it the square wave
#include "hosts/sdl/sdl_audio.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int audioBufferSamples = 512;

void fillAudio(void* audio, Uint8* stream, int bytes) {
    SquareWave& wave = static_cast<SdlAudio*>(audio)->wave;
    renderSamples(wave, reinterpret_cast<int16_t*>(stream), size_t(bytes) / sizeof(int16_t));
}

}  // namespace

bool openAudio(SdlAudio& audio) {
    // A failed open is not tried again: later calls return false at once.
    if (audio.tried)
        return audio.device != 0;
    audio.tried = true;
    if (audio.mute || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec wanted{};
    wanted.freq = sdlAudioRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = audioBufferSamples;
    wanted.callback = &fillAudio;
    wanted.userdata = &audio;
    SDL_AudioSpec obtained{};
    // The last argument allows no changes, so SDL converts for the hardware and fillAudio can
    // count on 16-bit mono.
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (!audio.device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens a device paused.
    SDL_PauseAudioDevice(audio.device, 0);
    return true;
}

void soundNote(SdlAudio& audio, double now, double start, double pitchHz, double seconds) {
    if (!audio.device)
        return;
    SDL_LockAudioDevice(audio.device);
    scheduleNote(audio.wave, now, start, pitchHz, seconds);
    SDL_UnlockAudioDevice(audio.device);
}

void silenceAudio(SdlAudio& audio) {
    if (!audio.device)
        return;
    SDL_LockAudioDevice(audio.device);
    dropNotes(audio.wave);
    SDL_UnlockAudioDevice(audio.device);
}

void closeAudio(SdlAudio& audio) {
    if (audio.device)
        SDL_CloseAudioDevice(audio.device);
    audio.device = 0;
}
