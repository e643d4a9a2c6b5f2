// digest.h -- FNV-1a in 64 bits: what a recording keeps of a data file or of the game's state
//
// Not a cryptographic hash: it tells a changed file or a different state from the recorded one,
// which is all a replay asks of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr uint64_t digestStart = 0xcbf29ce484222325u;

// `digest` carried on over `size` more bytes.
constexpr uint64_t digestBytes(uint64_t digest, const void* bytes, size_t size) {
    constexpr uint64_t prime = 0x100000001b3u;
    const auto* at = static_cast<const uint8_t*>(bytes);
    for (size_t count = 0; count < size; ++count)
        digest = (digest ^ at[count]) * prime;
    return digest;
}

inline uint64_t digestText(uint64_t digest, std::string_view text) {
    return digestBytes(digest, text.data(), text.size());
}

// A number's bytes, low byte first, whatever the machine's byte order.
template <typename Number>
constexpr uint64_t digestNumber(uint64_t digest, Number value) {
    uint8_t bytes[sizeof(Number)] = {};
    auto bits = static_cast<uint64_t>(value);
    for (uint8_t& byte : bytes) {
        byte = uint8_t(bits);
        bits >>= 8;
    }
    return digestBytes(digest, bytes, sizeof bytes);
}
