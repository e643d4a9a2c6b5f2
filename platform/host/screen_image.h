// screen_image.h -- a screen as true-colour pixels, and its PNG, PPM and text files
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

// A 6-bit register component as an 8-bit intensity.
inline uint8_t expandComponent(uint8_t component) {
    return uint8_t((component << 2) | (component >> 4));
}

// The screen through its colour registers, at the screen's own resolution.
RgbImage renderScreen(const ScreenView& screen);
// Writes a PNG for a name ending in .png, else a binary PPM. Returns an error text, empty
// on success.
std::string writeImageFile(const RgbImage& image, const std::string& path);
// The text shadow, one line per row, trailing blanks cut.
std::string screenText(const ScreenView& screen);
