// game_art.h -- the game's own pictures: its palette, the ship at every heading, the title
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/colours.h"
#include "tools/gif_encoder.h"

struct ShipSprite {
    int16_t heading = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height, 0 where the ship is not
};

// The game's palette as a GIF colour map (8-bit components that divide by 4 into the 6-bit
// register values).
std::array<uint8_t, 768> gamePalette();
// The ship at `heading` (30 to 150 in steps of 15) in a box of the slot's size: 29x36 at 30,
// 32x32 at 45 and 90, 30x36 otherwise. Every heading shows the same ship at the same scale.
ShipSprite renderShip(int16_t heading);
// The title screen, 320x200, with the heading-30 ship at (254, 123).
IndexedPicture titlePicture();
// A sprite file: identifier 0xFD, segment 0, offset 0, the payload length, then the payload
// (the width times 8, the height, the pixel rows).
std::vector<uint8_t> putFileBytes(const ShipSprite& sprite);
