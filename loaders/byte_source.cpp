// byte_source.cpp -- reading a byte source: pieces fetched as they are used up, zeros past the end
#include "loaders/byte_source.h"

#include <algorithm>
#include <cstring>

namespace {

// Brings the next piece into hand once the bytes in hand are used up; false at the end.
bool fetch(ByteSource& source) {
    if (!source.ended && source.refill)
        source.bytes = source.refill(source.context);
    source.ended = source.bytes.empty();
    return !source.ended;
}

// Takes up to count bytes off the front of the bytes in hand, fetching a piece when none are
// left; empty at the end of the input.
std::span<const uint8_t> take(ByteSource& source, int32_t count) {
    if (source.bytes.empty() && !fetch(source))
        return {};
    const size_t part = std::min(size_t(count), source.bytes.size());
    const std::span<const uint8_t> taken = source.bytes.first(part);
    source.bytes = source.bytes.subspan(part);
    return taken;
}

}  // namespace

ByteSource memorySource(std::span<const uint8_t> bytes) {
    ByteSource source;
    source.bytes = bytes;
    return source;
}

ByteSource refillingSource(std::span<const uint8_t> (*refill)(void* context), void* context) {
    ByteSource source;
    source.refill = refill;
    source.context = context;
    return source;
}

uint8_t readByte(ByteSource& source) {
    const std::span<const uint8_t> taken = take(source, 1);
    return taken.empty() ? 0 : taken[0];
}

int16_t readWord(ByteSource& source) {
    const uint8_t low = readByte(source);
    const uint8_t high = readByte(source);
    return int16_t(uint16_t(low | high << 8));
}

int32_t readInto(ByteSource& source, uint8_t* destination, int32_t count) {
    int32_t got = 0;
    while (got < count) {
        const std::span<const uint8_t> taken = take(source, count - got);
        if (taken.empty()) {
            std::memset(destination + got, 0, size_t(count - got));
            break;
        }
        std::memcpy(destination + got, taken.data(), taken.size());
        got += int32_t(taken.size());
    }
    return got;
}

void skipBytes(ByteSource& source, int32_t count) {
    while (count > 0) {
        const std::span<const uint8_t> taken = take(source, count);
        if (taken.empty())
            return;
        count -= int32_t(taken.size());
    }
}
