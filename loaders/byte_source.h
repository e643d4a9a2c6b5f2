// byte_source.h -- the bytes of an input read in order, from memory or piece by piece
#pragma once

#include <cstdint>
#include <span>

// The bytes in hand, and where more come from: `refill`, when set, is handed `context` and
// returns the next piece of the input (valid until the next call), an empty piece once the
// input is used up; it is not called again after that. Past the end every byte reads as zero.
struct ByteSource {
    std::span<const uint8_t> bytes;  // in hand, not read yet
    std::span<const uint8_t> (*refill)(void* context) = nullptr;
    void* context = nullptr;
    bool ended = false;
};

// All of the input in memory; the source reads from `bytes`, which must outlive it.
ByteSource memorySource(std::span<const uint8_t> bytes);
// An input fetched piece by piece through `refill`, starting with no bytes in hand.
ByteSource refillingSource(std::span<const uint8_t> (*refill)(void* context), void* context);

uint8_t readByte(ByteSource& source);
// Two bytes, low byte first, taken as a signed value.
int16_t readWord(ByteSource& source);
// Fills count bytes of destination; returns how many came from the input (the rest are zero).
int32_t readInto(ByteSource& source, uint8_t* destination, int32_t count);
void skipBytes(ByteSource& source, int32_t count);
