// sdl_audio.h -- the speaker: a square wave on an SDL audio device
#pragma once

#include <SDL.h>

#include "hosts/common/square_wave.h"

// 16-bit signed mono samples at this rate.
constexpr int sdlAudioRate = 44100;

// While the device is open its callback reads the record, so the record stays where it is
// until closeAudio.
struct SdlAudio {
    bool mute = false;
    bool tried = false;
    SDL_AudioDeviceID device = 0;
    SquareWave wave{sdlAudioRate};
};

// Opens the device on the first call (none with mute, none if there is none: no error, the
// game runs silent). True while a device is open.
bool openAudio(SdlAudio& audio);
// Sounds a square wave of `pitchHz` (0: a rest) from monotonic time `start` for `seconds` on
// the open device; `now` is the monotonic time of the call.
void soundNote(SdlAudio& audio, double now, double start, double pitchHz, double seconds);
// Stops every note, sounding or scheduled.
void silenceAudio(SdlAudio& audio);
// Closes the device, if it was opened.
void closeAudio(SdlAudio& audio);
