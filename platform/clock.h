// clock.h -- the seconds-since-midnight clock, with the PC's 18.2 Hz tick
#pragma once

#include <cstdint>

struct Machine;

// The input clock of the PC's interval timer: the clock's tick and the speaker's periods
// are counts of it.
constexpr int32_t timerInputHz = 1193180;

// Seconds since midnight as the PC's system keeps them: the host's time of day counted in
// timer ticks (1193180 / 65536 per second), turned into whole hundredths, rounded to a
// single. A reading stays the same for one tick (about 0.055 s), then moves on by 5 or 6
// hundredths; it drops back to 0 at midnight.
float clockSeconds(Machine& pc);
