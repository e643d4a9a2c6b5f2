// gif_encoder.h -- writes GIF87a files: one image, a global colour map, LZW up to 12 bits
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;         // width * height palette indexes, row-major
    std::array<uint8_t, 768> colours{};  // 256 entries of red, green, blue, 0 to 255
};

// A GIF87a file: logical screen of the picture's size, all 256 colours in the global map,
// background 0, one image at (0, 0) with minimum code size 8. The code width grows to 12 bits
// and a clear code starts a new table whenever it is full. Rows go in the four interlaced
// passes when `interlaced`. The same picture always gives the same bytes.
std::vector<uint8_t> encodeGif(const IndexedPicture& picture, bool interlaced = false);

// A 6-bit colour register value as a colour map byte that the loader divides back exactly.
inline uint8_t colourByte(int sixBit) {
    return uint8_t(sixBit * 4 + sixBit / 16);
}
