// square_wave.cpp -- placing notes on the sample clock and rendering them
#include "hosts/common/square_wave.h"

#include <algorithm>
#include <cmath>

namespace {

// A note that starts this close to the previous note's end continues it.
constexpr double joinTolerance = 0.0005;

int64_t sampleAt(const SquareWave& wave, double time) {
    return wave.anchorSample + std::llround((time - wave.anchorTime) * wave.sampleRate);
}

// The integral of a square wave (+1 for the first half cycle, -1 for the second) from 0 to
// `cycles`: a triangle wave. A sample is the wave's mean over its own span, so an edge that
// falls inside a sample lands there in proportion instead of aliasing.
double squareIntegral(double cycles) {
    const double part = cycles - std::floor(cycles);
    return part < 0.5 ? part : 1.0 - part;
}

void replaceFrom(SquareWave& wave, const SampleNote& note) {
    while (!wave.notes.empty() && wave.notes.back().first >= note.first)
        wave.notes.pop_back();
    if (!wave.notes.empty() && wave.notes.back().last > note.first) {
        wave.notes.back().last = note.first;
    }
    if (note.last > note.first)
        wave.notes.push_back(note);
}

}  // namespace

void scheduleNote(SquareWave& wave, double now, double start, double pitchHz, double seconds) {
    const bool joins = wave.anchored && std::fabs(start - wave.lastEndTime) <= joinTolerance &&
                       sampleAt(wave, wave.lastEndTime) >= wave.rendered;
    SampleNote note;
    if (joins) {
        note.first = sampleAt(wave, wave.lastEndTime);
    } else {
        wave.anchored = true;
        wave.anchorTime = start;
        wave.anchorSample =
            wave.rendered + std::max<int64_t>(0, std::llround((start - now) * wave.sampleRate));
        note.first = wave.anchorSample;
    }
    note.last = sampleAt(wave, start + seconds);
    note.pitchHz = pitchHz;
    replaceFrom(wave, note);
    wave.lastEndTime = start + seconds;
}

void dropNotes(SquareWave& wave) {
    wave.notes.clear();
    wave.anchored = false;
}

void renderSamples(SquareWave& wave, int16_t* out, size_t count) {
    const double rampStep = 1.0 / (squareWaveRampSeconds * wave.sampleRate);
    for (size_t at = 0; at < count; ++at, ++wave.rendered) {
        while (!wave.notes.empty() && wave.notes.front().last <= wave.rendered) {
            wave.notes.pop_front();
        }
        const SampleNote* note = wave.notes.empty() ? nullptr : &wave.notes.front();
        const bool sounding = note && note->first <= wave.rendered && note->pitchHz > 0;
        // A fading note keeps its pitch to the end of the fade.
        if (sounding)
            wave.step = note->pitchHz / wave.sampleRate;
        wave.level =
            sounding ? std::min(1.0, wave.level + rampStep) : std::max(0.0, wave.level - rampStep);
        if (wave.level == 0) {
            wave.phase = 0;
            out[at] = 0;
            continue;
        }
        const double mean =
            (squareIntegral(wave.phase + wave.step) - squareIntegral(wave.phase)) / wave.step;
        wave.phase += wave.step;
        wave.phase -= std::floor(wave.phase);
        out[at] = int16_t(std::lround(squareWaveAmplitude * wave.level * mean));
    }
}
