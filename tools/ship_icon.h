// ship_icon.h -- the program's icons: the ship at heading 90, enlarged, on a transparent ground
// (the window's and the page's) or inside the safe circle of a solid square (the installed
// page's maskable and touch icons)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

constexpr int shipIconSize = 64;
// The installed page's icons, square: the sizes the browsers ask a manifest for, and the home
// screen icon of phones that read no manifest.
constexpr std::array<int, 2> pageIconSizes = {192, 512};
constexpr int touchIconSize = 180;
// A maskable icon keeps what matters inside a centred circle of this part of its width; the
// system may cut away the rest.
constexpr double maskableSafeDiameter = 0.8;
// The solid ground of the maskable and touch icons: the page's black.
constexpr std::array<uint8_t, 3> solidIconGround = {0, 0, 0};

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes: red, green, blue, alpha; row-major
};

// The heading-90 ship sprite in the game's colours, every sprite pixel a square block,
// centred in size x size; transparent wherever the ship is not.
RgbaImage shipIcon(int size = shipIconSize);
// The same ship on an opaque solidIconGround square of size x size, in blocks as large as keep
// every ship pixel inside the maskable safe circle.
RgbaImage maskableShipIcon(int size);
// Writes the image as an RGBA PNG; a failure is "path: reason".
Status writeRgbaPng(const RgbaImage& image, const std::string& path);
// A C++ source file that defines `windowIcon` (hosts/sdl/window_icon.h) as the image.
std::string windowIconSource(const RgbaImage& image);
