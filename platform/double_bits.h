// double_bits.h -- the IEEE bits of a double or a float, as std::bit_cast gives them where it
// is missing
#pragma once

#include <cstdint>
#include <cstring>

inline uint64_t doubleBits(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The double whose IEEE bits are `bits`.
inline double doubleOfBits(uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline uint32_t floatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
