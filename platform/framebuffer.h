// framebuffer.h -- the off-screen frame buffer and its drawing primitives
//
// A frame is drawn into a FrameBuffer and shown by waitRetrace followed at once by
// copyBuffer(screenMemory, buffer). Every primitive takes the address of its target's first
// byte and touches only bytes 0 to 63999 from there; clipping is worked out once per call.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vga.h"

// A frame is one 320x200 screen.
constexpr int frameBytes = screenBytes;

// 320 columns by 200 rows of palette indexes, row-major. The two spare bytes match the
// 32001 words the game reserves for it; the primitives never touch them.
struct FrameBuffer {
    alignas(64) std::array<uint8_t, frameBytes + 2> bytes{};
    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
};

// A sprite image: a 16-bit little-endian word holding the pixel width times 8, a word holding
// the height, then the rows of pixel bytes, top row first. Drawn opaque: 0 is a colour too.
struct SpriteRecord {
    const uint8_t* bytes = nullptr;
};

constexpr int spriteHeaderBytes = 4;
uint16_t spriteWidth(SpriteRecord sprite);   // pixels (the stored word divided by 8)
uint16_t spriteHeight(SpriteRecord sprite);  // rows

// Copies bytes 0 to 63999 of source onto destination.
void copyBuffer(uint8_t* destination, const uint8_t* source);
// Sets all 64000 bytes to the low 8 bits of colour.
void clearBuffer(uint8_t* buffer, int16_t colour);
// Sets pixel (x, y) when it lies on the screen. Inline: stars and rocks call it per pixel.
inline void putPixel(uint8_t* buffer, int16_t x, int16_t y, int16_t colour) {
    if (y < 0 || y >= screenHeight || x < 0 || x >= screenWidth)
        return;
    buffer[y * screenWidth + x] = uint8_t(colour);
}
// Copies the sprite row by row with its top-left pixel at (x, y), linearly: a row that passes
// the right edge goes on at the left of the next row. Nothing lands outside the 64000 bytes.
void putSprite(uint8_t* buffer, int16_t x, int16_t y, SpriteRecord sprite);
// Fills the rectangle between the corners (in any order, both included), clipped.
void fillBox(uint8_t* buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
// Draws the one-pixel outline of that rectangle; edges clipped off the screen are left out,
// and a box one row high has no side edges.
void drawBox(uint8_t* buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
