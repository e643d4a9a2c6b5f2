// screen_image.h -- a screen as true-colour pixels, and its text
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, row-major
};

// The screen through its colour registers, at the screen's own resolution, as 32-bit pixels
// 0xFFRRGGBB (SDL's ARGB8888) in rows `pitch` bytes apart from `pixels` on. A 16-colour mode
// goes through its attribute registers first; a 6-bit register component c shows as the
// 8-bit (c << 2) | (c >> 4).
void renderScreenPixels(const ScreenView& screen, void* pixels, int pitch);
// The same picture as red, green, blue bytes.
RgbImage renderScreen(const ScreenView& screen);
// The text shadow, one line per row, trailing blanks cut.
std::string screenText(const ScreenView& screen);
