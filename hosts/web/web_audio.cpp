// web_audio.cpp -- one oscillator and gain per run of joined notes, scheduled ahead
#include "hosts/web/web_audio.h"

#include <emscripten.h>

#include "hosts/common/square_wave.h"

namespace {

// A note starting this close to the last one's end on the machine's clock continues it.
constexpr double joinSeconds = 0.001;
// Notes are placed this far ahead of the machine's clock, so that one the program queues at
// the end of the last is still ahead of the audio clock and joins it.
constexpr double leadSeconds = 0.02;
constexpr double fullScale = 32768.0;
// Odd harmonics of the square wave's series; the browser drops those past its Nyquist.
constexpr int harmonics = 63;

}  // namespace

// The bodies are JavaScript.
// clang-format off

// Every change of loudness ramps: a note's start and end, muting (which fades the sounding
// note), and the page being hidden or paused, which fades the note and then suspends the
// audio clock.
EM_JS(void, startSpeaker, (double level, double ramp, double join, double lead, int harmonics), {
    const audio = {level : level, ramp : ramp, join : join, lead : lead, context : null,
                   wave : null, note : null, held : false, suspendTimer : 0};
    audio.wake = function() {
        if (!audio.context) {
            const Context = window.AudioContext || window.webkitAudioContext;
            if (!Context)
                return;
            audio.context = new Context();
            // 4 / (n pi) for odd n, unnormalised: the wave's plateau is at full scale.
            const real = new Float32Array(harmonics + 1);
            const imag = new Float32Array(harmonics + 1);
            for (let n = 1; n <= harmonics; n += 2)
                imag[n] = 4 / (n * Math.PI);
            audio.wave = audio.context.createPeriodicWave(real, imag,
                                                          {disableNormalization : true});
        }
        if (audio.context.state == 'suspended' && !audio.held)
            audio.context.resume();
    };
    // From the gain the note has at `at`, whatever ramp it is in, down to 0.
    audio.fadeOut = function(note, at) {
        const gain = note.gain.gain;
        gain.cancelAndHoldAtTime(at);
        gain.linearRampToValueAtTime(0, at + audio.ramp);
        note.oscillator.stop(at + audio.ramp);
    };
    audio.play = function(start, pitch, seconds) {
        const context = audio.context;
        if (!context || Module.muted || audio.held)
            return;
        const now = context.currentTime;
        const last = audio.note;
        const joins = last && Math.abs(start - last.end) <= audio.join && last.endAt > now;
        const at = joins ? last.endAt
                         : Math.max(now, now + audio.lead + start - Module.skywardClock.now());
        const endAt = at + seconds;
        if (joins && pitch > 0) {
            last.gain.gain.cancelScheduledValues(at);
            last.oscillator.frequency.setValueAtTime(pitch, at);
            audio.fadeOut(last, endAt);
            last.end = start + seconds;
            last.endAt = endAt;
            return;
        }
        if (last && !joins)
            audio.fadeOut(last, Math.min(Math.max(now, at), last.endAt));
        audio.note = null;
        if (pitch <= 0)
            return;
        const oscillator = context.createOscillator();
        oscillator.setPeriodicWave(audio.wave);
        oscillator.frequency.value = pitch;
        const gain = context.createGain();
        gain.gain.setValueAtTime(0, at);
        gain.gain.linearRampToValueAtTime(audio.level, at + audio.ramp);
        oscillator.connect(gain).connect(context.destination);
        oscillator.start(at);
        audio.note = {oscillator : oscillator, gain : gain, end : start + seconds, endAt : endAt};
        audio.fadeOut(audio.note, endAt);
    };
    audio.silence = function() {
        if (audio.note && audio.context)
            audio.fadeOut(audio.note, Math.min(audio.context.currentTime, audio.note.endAt));
        audio.note = null;
    };
    audio.hold = function(held) {
        audio.held = held;
        if (!audio.context)
            return;
        clearTimeout(audio.suspendTimer);
        if (!held) {
            audio.context.resume();
            return;
        }
        audio.silence();
        audio.suspendTimer = setTimeout(function() {
            if (audio.held)
                audio.context.suspend();
        }, (audio.ramp + audio.lead) * 1000);
    };
    Module.skywardAudio = audio;
});

EM_JS(void, jsWakeAudio, (), { Module.skywardAudio.wake(); });

EM_JS(void, jsPlayNote, (double start, double pitchHz, double seconds), {
    Module.skywardAudio.play(start, pitchHz, seconds);
});

EM_JS(void, jsSilenceAudio, (), { Module.skywardAudio.silence(); });

// clang-format on

void startWebAudio() {
    startSpeaker(squareWaveAmplitude / fullScale, squareWaveRampSeconds, joinSeconds, leadSeconds,
                 harmonics);
}

void wakeWebAudio() {
    jsWakeAudio();
}

void playWebNote(double start, double pitchHz, double seconds) {
    jsPlayNote(start, pitchHz, seconds);
}

void silenceWebAudio() {
    jsSilenceAudio();
}
