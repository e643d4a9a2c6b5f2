// random.cpp -- the generator's step and its seeding
#include "platform/random.h"

#include <cstdint>

#include "platform/double_bits.h"
#include "platform/machine.h"

namespace {

// Keeps a 24-bit generator state in the machine: each draw advances it, stores it back and scales
// it to a single, so equal states give equal sequences.
constexpr uint32_t multiplier = 16598013;
constexpr uint32_t increment = 12820163;
constexpr uint32_t stateMask = 0xFFFFFF;
constexpr double stateRange = 16777216.0;
constexpr uint32_t lowByteMask = 0xFF;

}  // namespace

void seedRandom(Machine& pc, double value) {
    const uint64_t bits = doubleBits(value);
    const auto word4 = uint32_t(bits >> 32 & 0xFFFF);
    const auto word6 = uint32_t(bits >> 48 & 0xFFFF);
    // The low byte survives, so reseeding with one value restarts the same sequence only when that
    // byte also matches.
    pc.randomState = (word4 ^ word6) << 8 | (pc.randomState & lowByteMask);
}

float nextRandom(Machine& pc) {
    pc.randomState = uint32_t((uint64_t(pc.randomState) * multiplier + increment) & stateMask);
    // 24 bits fit a single's significand exactly, so nothing rounds up to 1.
    return float(double(pc.randomState) / stateRange);
}
