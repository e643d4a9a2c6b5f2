// ship_sprites.cpp -- filling the ship's sprite slots from the title picture and sprite files
#include "loaders/ship_sprites.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/data_files.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/vga.h"

namespace {

struct SpriteFile {
    std::string_view name;
    int16_t heading;
};

// In the order the files are read. A file that fails ends the program, so the files after it
// are never opened.
constexpr std::array<SpriteFile, shipSlotCount - 1> spriteFiles = {{
    {"Ship.put", 90},
    {"Shipld.put", 45},
    {"ShipLB.put", 60},
    {"ShipLA.put", 75},
    {"ShipRD.put", 150},
    {"ShipRC.put", 135},
    {"ShipRB.put", 120},
    {"ShipRA.put", 105},
}};

// Slot 0 holds heading 30, each further slot 15 degrees more.
size_t slotIndex(int16_t heading) {
    return size_t((heading - firstShipHeading) / shipHeadingStep);
}

// The payload length a sprite file's header gives, 0 when the file has no whole header (the
// load that follows reports that).
int32_t payloadLength(Machine& pc, std::string_view name) {
    const int16_t number = freeFileNumber(pc);
    openInputFile(pc, name, number);
    MemoryImageHeader header{};
    const int32_t got = readBytes(pc, number, header.data(), memoryImageHeaderBytes);
    closeFile(pc, number);
    if (got < memoryImageHeaderBytes)
        return 0;
    return memoryImageLength(header);
}

void loadSpriteFile(Machine& pc, const SpriteFile& file, ShipSpriteSet& set) {
    const size_t slot = slotIndex(file.heading);
    const int capacity = shipSlotCapacities[slot];
    const std::string path = dataFilePath(pc, file.name);
    if (payloadLength(pc, path) > capacity) {
        fatalError(pc, "Sprite too big for its slot: " + std::string(file.name));
    }
    loadMemoryImage(pc, path, set.slots[slot].data(), capacity);
    // A record whose width and height claim more pixels than the slot holds would be drawn
    // from memory beyond the slot.
    const SpriteRecord record{set.slots[slot].data()};
    if (spriteHeaderBytes + int32_t(spriteWidth(record)) * spriteHeight(record) > capacity) {
        fatalError(pc, "Sprite too big for its slot: " + std::string(file.name));
    }
}

}  // namespace

void captureTitleSprite(Machine& pc, ShipSpriteSet& set) {
    const size_t slot = slotIndex(firstShipHeading);
    captureSprite(pc, titleSpriteLeft, titleSpriteTop, titleSpriteRight, titleSpriteBottom,
                  set.slots[slot].data(), shipSlotCapacities[slot]);
}

void loadShipSprites(Machine& pc, ShipSpriteSet& set) {
    for (const SpriteFile& file : spriteFiles)
        loadSpriteFile(pc, file, set);
}

SpriteRecord spriteForHeading(const ShipSpriteSet& set, int16_t heading) {
    const bool hasSlot = heading >= firstShipHeading && heading <= lastShipHeading &&
                         (heading - firstShipHeading) % shipHeadingStep == 0;
    if (!hasSlot)
        return {};
    return {set.slots[slotIndex(heading)].data()};
}

std::vector<std::string_view> shipSpriteFileNames() {
    std::vector<std::string_view> names;
    for (const SpriteFile& file : spriteFiles)
        names.push_back(file.name);
    return names;
}
