// square_wave.h -- the speaker's notes as 16-bit samples: a square wave with soft edges
//
// Notes arrive in the host's monotonic seconds and are placed on the sample clock of the
// output: a note that starts where the previous one ends joins it sample-exactly, any other
// note is placed by its distance from `now`. Rendering is plain computation, so the audio
// callback and tests drive it alike; the caller serialises access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

// Peak of the wave: a quarter of full scale.
constexpr int16_t squareWaveAmplitude = 8192;
// Notes fade in and out over this long, so note edges and silences do not click.
constexpr double squareWaveRampSeconds = 0.003;

// One note on the sample clock: samples [first, last).
struct SampleNote {
    int64_t first = 0;
    int64_t last = 0;
    double pitchHz = 0;  // 0 for a rest
};

struct SquareWave {
    explicit SquareWave(int rate) : sampleRate(rate) {}

    int sampleRate;
    // The index of the next sample to render.
    int64_t rendered = 0;
    std::deque<SampleNote> notes;
    // Time to sample mapping of the current run of joined notes.
    bool anchored = false;
    double anchorTime = 0;
    int64_t anchorSample = 0;
    double lastEndTime = 0;
    // Oscillator: phase in cycles [0, 1), cycles per sample, envelope level 0 to 1.
    double phase = 0;
    double step = 0;
    double level = 0;
};

// Schedules a note of `pitchHz` (0: a rest) from monotonic `start` for `seconds`, `now`
// being the time of the next sample to render. A start in the past starts at once, for the
// full length. The note replaces whatever was scheduled from its first sample on.
void scheduleNote(SquareWave& wave, double now, double start, double pitchHz, double seconds);
// Drops every scheduled note; a sounding one fades out.
void dropNotes(SquareWave& wave);
// Renders the next `count` samples.
void renderSamples(SquareWave& wave, int16_t* out, size_t count);
