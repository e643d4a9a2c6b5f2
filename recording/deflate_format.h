// deflate_format.h -- the numbers of the raw deflate format (RFC 1951) that the page's
// compressor and inflater share: the window, the length and distance codes and the fixed code
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// How far back a match may reach, and how long it may be.
inline constexpr size_t deflateWindowSize = 32768;
inline constexpr size_t shortestMatch = 3;
inline constexpr size_t longestMatch = 258;

inline constexpr int longestHuffmanCode = 15;
inline constexpr unsigned endOfBlockSymbol = 256;
inline constexpr unsigned firstLengthSymbol = 257;
// Symbols of the literal/length code and of the distance code: the fixed code gives 286 and
// 287, and distances 30 and 31, codes that stand for nothing.
inline constexpr size_t lengthSymbols = 288;
inline constexpr size_t usedLengthSymbols = 286;
inline constexpr size_t distanceSymbols = 32;
inline constexpr size_t usedDistanceSymbols = 30;
inline constexpr size_t codeLengthSymbols = 19;

// Block types, the two bits after a block's "last block" bit.
inline constexpr unsigned storedBlock = 0;
inline constexpr unsigned fixedBlock = 1;
inline constexpr unsigned dynamicBlock = 2;

// Code length symbols past the lengths 0 to 15: 16 repeats the length before 3 to 6 times, 17
// gives 3 to 10 zeros and 18 gives 11 to 138.
inline constexpr unsigned repeatPrevious = 16;
inline constexpr unsigned repeatZeros = 17;

// The order in which a dynamic block's header gives the code length code's lengths.
inline constexpr std::array<uint8_t, codeLengthSymbols> codeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Length symbol 257 + i: extra bits and the shortest length; the last symbol is 258 alone.
inline constexpr size_t lengthCodes = 29;
inline constexpr std::array<uint8_t, lengthCodes> lengthExtraBits = [] {
    std::array<uint8_t, lengthCodes> bits{};
    for (size_t code = 8; code + 1 < lengthCodes; ++code)
        bits[code] = uint8_t(code / 4 - 1);
    return bits;
}();
inline constexpr std::array<uint16_t, lengthCodes> lengthBase = [] {
    std::array<uint16_t, lengthCodes> base{};
    base[0] = shortestMatch;
    for (size_t code = 1; code < lengthCodes; ++code)
        base[code] = uint16_t(base[code - 1] + (1u << lengthExtraBits[code - 1]));
    base[lengthCodes - 1] = longestMatch;
    return base;
}();

// Distance symbol i: extra bits and the shortest distance.
inline constexpr std::array<uint8_t, usedDistanceSymbols> distanceExtraBits = [] {
    std::array<uint8_t, usedDistanceSymbols> bits{};
    for (size_t code = 4; code < usedDistanceSymbols; ++code)
        bits[code] = uint8_t(code / 2 - 1);
    return bits;
}();
inline constexpr std::array<uint16_t, usedDistanceSymbols> distanceBase = [] {
    std::array<uint16_t, usedDistanceSymbols> base{};
    base[0] = 1;
    for (size_t code = 1; code < usedDistanceSymbols; ++code)
        base[code] = uint16_t(base[code - 1] + (1u << distanceExtraBits[code - 1]));
    return base;
}();

// The fixed code's lengths: literals 0-143 in 8 bits, 144-255 in 9, symbols 256-279 in 7 and
// 280-287 in 8; every distance in 5.
constexpr int fixedLengthBits(size_t symbol) {
    if (symbol < 144)
        return 8;
    if (symbol < 256)
        return 9;
    return symbol < 280 ? 7 : 8;
}
inline constexpr int fixedDistanceBits = 5;

static_assert(lengthBase[27] == 227 && distanceBase[29] == 24577, "the tables of RFC 1951");
