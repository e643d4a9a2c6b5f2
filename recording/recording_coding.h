// recording_coding.h -- the codes and clock coding that the recording's writer and reader share
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/host.h"
#include "recording/recording_file.h"

inline constexpr std::string_view magic = "Skyward recording\n";
inline constexpr size_t checksumSize = 4;
inline constexpr size_t fingerprintBytes = 32;
inline constexpr size_t digestBytesInFile = 8;
// The most a version 2 header's fields may take.
inline constexpr uint64_t maxHeaderFieldBytes = 4096;
inline constexpr size_t maxProgramVersionBytes = 255;

// The tags of the header's fields.
inline constexpr uint64_t programVersionTag = 1;
inline constexpr uint64_t fingerprintTag = 2;
inline constexpr uint64_t dataFileTag = 3;
inline constexpr uint64_t startedAtTag = 4;
inline constexpr uint64_t rulesVersionTag = 5;
// The most a rules version may be: a signed 32-bit number.
inline constexpr int64_t largestRulesVersion = 0x7FFFFFFF;

// A record is a varint: its code in the low 3 bits, a number above them.
inline constexpr unsigned codeBits = 3;
inline constexpr uint64_t pumpCode = 2;
inline constexpr uint64_t endCode = 3;
inline constexpr uint64_t microsecondsCode = 4;
inline constexpr uint64_t checkpointCode = 6;
inline constexpr uint64_t taggedCode = 7;
inline constexpr double microsecondsPerSecond = 1e6;
// Counts of microseconds that a double holds exactly.
inline constexpr int64_t largestMicroseconds = int64_t(1) << 53;
inline constexpr unsigned scanCodeBits = 8;
inline constexpr uint64_t extendedBit = 1u << scanCodeBits;
inline constexpr uint64_t repeatBit = extendedBit << 1;
inline constexpr unsigned typeShift = scanCodeBits + 2;

// The microseconds `clock` should read now: its last count moved on as far as the monotonic
// clock has moved since (the monotonic clock's own prediction is its last count).
inline uint64_t predictedMicroseconds(const ClockCoding& clock, const ClockCoding& monotonic) {
    return uint64_t(clock.lastMicroseconds) + uint64_t(monotonic.lastMicroseconds) -
           uint64_t(clock.monotonicAtLast);
}

inline void takeMicroseconds(ClockCoding& clock, const ClockCoding& monotonic, int64_t micros) {
    clock.lastMicroseconds = micros;
    clock.monotonicAtLast = monotonic.lastMicroseconds;
}

inline uint64_t zigzag(int64_t value) {
    return (uint64_t(value) << 1) ^ uint64_t(value >> 63);
}

inline int64_t unzigzag(uint64_t value) {
    return int64_t(value >> 1) ^ -int64_t(value & 1);
}
