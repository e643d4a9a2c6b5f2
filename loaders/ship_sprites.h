// ship_sprites.h -- the nine ship sprites, one per heading, and where they come from
#pragma once

#include <string_view>
#include <vector>

#include <array>
#include <cstdint>

#include "platform/framebuffer.h"

struct Machine;

constexpr int16_t firstShipHeading = 30;
constexpr int16_t lastShipHeading = 150;
constexpr int16_t shipHeadingStep = 15;
constexpr int shipSlotCount = 9;

// Bytes each slot holds, by heading from 30 to 150: a SpriteRecord from the slot's first byte.
constexpr std::array<int, shipSlotCount> shipSlotCapacities = {1080, 1028, 1084, 1084, 1028,
                                                               1084, 1084, 1084, 1084};
constexpr int largestShipSlot = 1084;

// The rectangle of the title picture that holds the ship at heading 30, corners included.
constexpr int16_t titleSpriteLeft = 254, titleSpriteTop = 123;
constexpr int16_t titleSpriteRight = 282, titleSpriteBottom = 158;

// Nine slots, all bytes zero until filled; slot i belongs to heading 30 + 15 i and only its
// first shipSlotCapacities[i] bytes are ever written.
struct ShipSpriteSet {
    std::array<std::array<uint8_t, largestShipSlot>, shipSlotCount> slots{};
};

// Copies the title picture's ship (29x36 pixels at (254, 123) of the visible 320x200 screen)
// into the heading-30 slot.
void captureTitleSprite(Machine& pc, ShipSpriteSet& set);
// Reads the other eight slots from their sprite files (in the current directory, else in the
// machine's data folder: see dataFilePath), in the order
// "Ship.put", "Shipld.put", "ShipLB.put", "ShipLA.put", "ShipRD.put", "ShipRC.put",
// "ShipRB.put", "ShipRA.put". A missing file is the fatal error "File not found", a file
// shorter than its header or its length "Bad file mode", a payload longer than the slot, or a
// record whose width and height need more bytes than the slot holds, "Sprite too big for its
// slot: " and the file's name; the files after it are not opened.
void loadShipSprites(Machine& pc, ShipSpriteSet& set);
// The names of the sprite files, in the order they are read.
std::vector<std::string_view> shipSpriteFileNames();
// The slot of a heading of 30, 45, ..., 150; a record with no bytes for any other heading.
SpriteRecord spriteForHeading(const ShipSpriteSet& set, int16_t heading);
