// ship_icon.h -- the program's icon: the ship at heading 90, enlarged, on a transparent ground
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

constexpr int shipIconSize = 64;

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes: red, green, blue, alpha; row-major
};

// The heading-90 ship sprite in the game's colours, every sprite pixel a square block,
// centred in shipIconSize x shipIconSize; transparent wherever the ship is not.
RgbaImage shipIcon();
// Writes the image as an RGBA PNG; a failure is "path: reason".
Status writeRgbaPng(const RgbaImage& image, const std::string& path);
// A C++ source file that defines `windowIcon` (platform/host/window_icon.h) as the image.
std::string windowIconSource(const RgbaImage& image);
