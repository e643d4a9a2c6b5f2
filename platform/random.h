// random.h -- the random generator: a 24-bit linear congruential state in the machine
#pragma once

struct Machine;

// Sets bits 8 to 23 of the state to the exclusive or of the 16-bit words at bytes 4-5 and
// 6-7 of `value` as a little-endian double; bits 0 to 7 keep their value.
void seedRandom(Machine& pc, double value);
// Advances the state (s * 16598013 + 12820163 mod 2^24) and returns s / 2^24: a single from
// 0 up to 1 - 2^-24. From the start-up state the first value is 0.7055475.
float nextRandom(Machine& pc);
