// ship_icon.cpp -- drawing the icons from the ship sprite, and writing them as PNG and as source
#include "tools/ship_icon.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "hosts/capture/png_file.h"
#include "tools/game_art.h"

namespace {

// Draws the ship sprite enlarged into square RGBA icons and writes them out as PNG or as C++
// source. Both icon makers render the sprite, choose a whole-number block size and a Placement,
// fill the ground and let drawShip paint over it. The maskable icon also measures the ship itself
// and shrinks the blocks until they fit the safe circle.
constexpr int16_t iconHeading = 90;
constexpr uint8_t opaque = 255;
constexpr int bytesPerSourceLine = 16;

// Each sprite pixel drawn as a block x block square, the sprite box's corner at (left, top).
struct Placement {
    int block;
    int left;
    int top;
};

// The columns [left, right) and rows [top, bottom) of the sprite box that the ship touches.
struct ShipBounds {
    int left;
    int top;
    int right;
    int bottom;
};

bool isShipPixel(const ShipSprite& ship, int x, int y) {
    return ship.pixels[size_t(y * ship.width + x)] != backgroundColour;
}

ShipBounds shipBounds(const ShipSprite& ship) {
    // Starts inside out, so the first ship pixel sets all four edges. The right and bottom edges
    // are exclusive, hence the + 1 below.
    ShipBounds bounds{ship.width, ship.height, 0, 0};
    for (int y = 0; y < ship.height; ++y) {
        for (int x = 0; x < ship.width; ++x) {
            if (!isShipPixel(ship, x, y))
                continue;
            bounds = {std::min(bounds.left, x), std::min(bounds.top, y),
                      std::max(bounds.right, x + 1), std::max(bounds.bottom, y + 1)};
        }
    }
    return bounds;
}

RgbaImage filledIcon(int size, const std::array<uint8_t, 4>& colour) {
    RgbaImage icon{size, size, std::vector<uint8_t>(size_t(size * size * 4))};
    for (size_t at = 0; at < icon.rgba.size(); at += 4)
        std::memcpy(&icon.rgba[at], colour.data(), 4);
    return icon;
}

// Walks the enlarged box in icon pixels and divides back to the sprite: with block 6, columns 0 to
// 5 read sprite column 0. Background pixels are skipped before an address is formed, so the ground
// shows through and an empty margin of the box may hang over the icon's edge. The ship's own
// pixels must land inside the icon.
void drawShip(RgbaImage& icon, const ShipSprite& ship, const Placement& at) {
    const std::array<uint8_t, 768> palette = gamePalette();
    for (int y = 0; y < ship.height * at.block; ++y) {
        for (int x = 0; x < ship.width * at.block; ++x) {
            const uint8_t index = ship.pixels[size_t((y / at.block) * ship.width + x / at.block)];
            if (index == backgroundColour)
                continue;
            uint8_t* out = &icon.rgba[size_t(((at.top + y) * icon.width + at.left + x) * 4)];
            std::memcpy(out, &palette[size_t(index) * 3], 3);
            out[3] = opaque;
        }
    }
}

// The ship's own pixels, not its sprite box, in the middle of the icon.
Placement centredOnShip(const ShipBounds& bounds, int block, int size) {
    // Centres the ship's extent, then steps back by the box's empty margin. With size 180, block 5
    // and columns 4 to 28, the ship is 120 wide and starts at 30, so the box starts at 30 - 20 =
    // 10.
    return {block, (size - (bounds.right - bounds.left) * block) / 2 - bounds.left * block,
            (size - (bounds.bottom - bounds.top) * block) / 2 - bounds.top * block};
}

// Whether every corner of every ship block lies within the maskable safe circle.
bool insideSafeCircle(const ShipSprite& ship, const Placement& at, int size) {
    const double centre = size / 2.0;
    const double radius = size * maskableSafeDiameter / 2;
    for (int y = 0; y < ship.height; ++y) {
        for (int x = 0; x < ship.width; ++x) {
            if (!isShipPixel(ship, x, y))
                continue;
            const double left = at.left + x * at.block - centre;
            const double top = at.top + y * at.block - centre;
            // The larger distance on each axis gives the block's farthest corner; if that is
            // inside, the other three are too. At size 180 the radius is 72: a corner at (60, 39)
            // passes with 5121 against 5184, one at (60, 40) fails with 5200.
            const double dx = std::max(std::abs(left), std::abs(left + at.block));
            const double dy = std::max(std::abs(top), std::abs(top + at.block));
            if (dx * dx + dy * dy > radius * radius)
                return false;
        }
    }
    return true;
}

}  // namespace

RgbaImage shipIcon(int size) {
    const ShipSprite ship = renderShip(iconHeading);
    // Rounds down so the whole box fits: at size 64 the 32x32 sprite gets blocks of 2 and fills
    // the icon.
    const int block = size / std::max(ship.width, ship.height);
    RgbaImage icon = filledIcon(size, {0, 0, 0, 0});
    drawShip(icon, ship,
             {block, (size - ship.width * block) / 2, (size - ship.height * block) / 2});
    return icon;
}

RgbaImage maskableShipIcon(int size) {
    const ShipSprite ship = renderShip(iconHeading);
    const ShipBounds bounds = shipBounds(ship);
    Placement placement = centredOnShip(bounds, size / std::max(ship.width, ship.height), size);
    // The offsets depend on the block size, so each smaller block is centred again before the next
    // test. Block 1 is the floor and is taken without a test.
    while (placement.block > 1 && !insideSafeCircle(ship, placement, size))
        placement = centredOnShip(bounds, placement.block - 1, size);
    const auto [red, green, blue] = solidIconGround;
    RgbaImage icon = filledIcon(size, {red, green, blue, opaque});
    drawShip(icon, ship, placement);
    return icon;
}

Status writeRgbaPng(const RgbaImage& image, const std::string& path) {
    // 4 is the number of bytes per pixel. Only a pointer to the pixels is passed, so rgba must
    // hold width * height * 4 bytes.
    return writePngFile(path, image.width, image.height, 4, image.rgba.data());
}

std::string windowIconSource(const RgbaImage& image) {
    std::string text =
        "// window_icon.cpp -- made by skyward-assets: the window's icon, the ship at heading "
        "90\n#include \"hosts/sdl/window_icon.h\"\n\nnamespace {\n\nconst uint8_t "
        "pixels[] = {";
    char byte[16];
    for (size_t at = 0; at < image.rgba.size(); ++at) {
        // A new line starts before bytes 0, 16, 32 and so on. The longest piece, a line break,
        // four spaces and "255,", is 9 characters and fits the buffer with its terminator.
        std::snprintf(byte, sizeof byte, "%s%u,", at % bytesPerSourceLine ? " " : "\n    ",
                      unsigned(image.rgba[at]));
        text += byte;
    }
    text += "\n};\n\n}  // namespace\n\nconst WindowIcon windowIcon = {" +
            std::to_string(image.width) + ", " + std::to_string(image.height) + ", pixels};\n";
    return text;
}
