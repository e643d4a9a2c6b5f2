// tone.h -- the PC speaker's tone queue, timed on the machine's clock
//
// Notes are measured in periods of the speaker timer (the 1193180 Hz timer input divided by
// 2048, about 582.6 Hz); one clock tick of duration is 33 periods. The queue keeps its timing
// on the machine's clock whether or not the host can make a sound.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/clock.h"
#include "platform/source_place.h"

struct Machine;

constexpr double tonePeriodSeconds = 2048.0 / timerInputHz;

// One note of the queue, in the host's monotonic seconds.
struct QueuedNote {
    double start = 0;
    double end = 0;
    double pitchHz = 0;  // 0 for a rest
};

// The notes that have not finished. playTone waits before queuing until no note is still to
// start, so the queue never holds more than the sounding note and the new one.
struct ToneQueue {
    std::deque<QueuedNote> notes;
};

// Sounds `frequency` Hz (0: a rest) for `duration` clock ticks in the background. Returns at
// once unless an earlier note still has two or more periods to sound: then it waits until
// that note is down to its last period, and the new note starts where it ends. The
// pitch is the timer's: 1193180 / (1193180 / frequency) with integer division. A note shorter
// than one period sounds nothing (the host is not told) but is queued all the same.
// Duration 0 silences everything and empties the queue. "Illegal function call" for a
// negative duration or one that rounds to 65536 or more (before any wait), and for a
// frequency from 1 to 36 or negative (after the wait); `where` is reported as the fault's place.
void playTone(Machine& pc, int16_t frequency, float duration,
              SourcePlace where = SourcePlace::here());
// Stops every note at once and empties the queue.
void stopTones(Machine& pc);
