// tone.cpp -- the tone queue: note lengths, the blocking rule and the host's speaker
#include "platform/tone.h"

#include <algorithm>
#include <cmath>

#include "platform/fatal.h"
#include "platform/machine.h"

namespace {

constexpr double unitsPerTick = 22;
// Lengths are 16-bit counts: a duration that rounds beyond this is refused, the units and
// the periods are capped at it.
constexpr double maxCount = 65535;
constexpr int32_t maxPeriods = 65535;
constexpr int16_t lowestPitch = 37;
// A new note is let in once the sounding one is down to its last period: the wait goes on
// while two or more are left.
constexpr double overlapPeriods = 1;

void forgetFinished(ToneQueue& tones, double now) {
    while (!tones.notes.empty() && tones.notes.front().end <= now)
        tones.notes.pop_front();
}

// When the queue lets a new note in: once the last note is down to its last period.
double roomAt(const ToneQueue& tones) {
    if (tones.notes.empty())
        return 0;
    return tones.notes.back().end - overlapPeriods * tonePeriodSeconds;
}

double pitchOf(int16_t frequency) {
    if (frequency == 0)
        return 0;
    return timerInputHz / double(timerInputHz / frequency);
}

// The note's length in timer periods.
int32_t tonePeriods(float duration) {
    const double units = std::min(std::nearbyint(double(duration) * unitsPerTick), maxCount);
    const int32_t u = int32_t(units);
    return std::min(u + u / 2, maxPeriods);
}

}  // namespace

void playTone(Machine& pc, int16_t frequency, float duration, SourcePlace where) {
    if (!(duration >= 0) || std::nearbyint(double(duration)) > maxCount) {
        fatalError(pc, "Illegal function call", where);
    }
    if (duration == 0) {
        stopTones(pc);
        return;
    }
    const int32_t periods = tonePeriods(duration);
    waitUntil(pc, roomAt(pc.tones));
    if (frequency < 0 || (frequency > 0 && frequency < lowestPitch)) {
        fatalError(pc, "Illegal function call", where);
    }
    const double now = machineTime(pc);
    forgetFinished(pc.tones, now);
    QueuedNote note;
    note.start = pc.tones.notes.empty() ? now : std::max(now, pc.tones.notes.back().end);
    note.end = note.start + periods * tonePeriodSeconds;
    note.pitchHz = pitchOf(frequency);
    pc.tones.notes.push_back(note);
    // A note too short for one period sounds nothing but still holds its place.
    if (periods > 0) {
        pc.host.playNote(note.start, note.pitchHz, note.end - note.start);
    }
}

void stopTones(Machine& pc) {
    pc.tones.notes.clear();
    pc.host.silence();
}
