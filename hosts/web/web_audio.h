// web_audio.h -- the speaker in the browser: a square wave on Web Audio
//
// Level and soft edges are the window host's (square_wave.h). Browsers start sound only
// after a key, a tap or a click, so nothing sounds before the first wakeWebAudio. Notes are
// placed on the audio clock a little ahead of the page's clock; while the page is hidden or
// paused the sounding note fades out and the audio clock stands still.
#pragma once

// Sets up the speaker, silent until woken; `Module.muted` (the page's) keeps it silent.
void startWebAudio();
// Starts or resumes the audio context; call it from the handler of a key, tap or click.
void wakeWebAudio();
// Sounds `pitchHz` (0: a rest) from clock time `start` (webClockSeconds) for `seconds`; a
// note that starts within a millisecond of the last one's end continues its tone.
void playWebNote(double start, double pitchHz, double seconds);
// Stops every note; a sounding one fades out.
void silenceWebAudio();
