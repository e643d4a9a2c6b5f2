// fonts.h -- the VGA character shapes of code page 437 used by the text grids
#pragma once

#include <cstdint>

// 8x8 cells of the 320x200 mode: one byte per row, top row first, bit 7 is the leftmost pixel.
extern const uint8_t font8x8[256][8];

// 8x16 cells of the 640x480 mode and the start-up text screen, same layout.
extern const uint8_t font8x16[256][16];
