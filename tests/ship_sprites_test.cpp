// ship_sprites_test.cpp -- the ship's nine sprite slots: the title capture and the sprite files
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "loaders/gif_loader.h"
#include "loaders/ship_sprites.h"
#include "platform/vga.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct SpriteFile {
    const char* name;
    int16_t heading;
};

// In the order the loader reads them.
constexpr std::array<SpriteFile, 8> readOrder = {{{"Ship.put", 90},
                                                  {"Shipld.put", 45},
                                                  {"ShipLB.put", 60},
                                                  {"ShipLA.put", 75},
                                                  {"ShipRD.put", 150},
                                                  {"ShipRC.put", 135},
                                                  {"ShipRB.put", 120},
                                                  {"ShipRA.put", 105}}};

size_t slotOf(int16_t heading) {
    return size_t((heading - 30) / 15);
}

// A sprite file: identifier, segment, offset, length, then the payload and any extra bytes.
Bytes putFile(const Bytes& payload, uint8_t identifier = 0xFD, const Bytes& extra = {}) {
    const size_t length = payload.size();
    Bytes file = {identifier, 0x12, 0x34, 0x56, 0x78, uint8_t(length), uint8_t(length >> 8)};
    file.insert(file.end(), payload.begin(), payload.end());
    file.insert(file.end(), extra.begin(), extra.end());
    return file;
}

// A record of width x height whose pixels all carry `mark`.
Bytes spritePayload(int width, int height, uint8_t mark) {
    Bytes payload = {uint8_t(width * 8), uint8_t((width * 8) >> 8), uint8_t(height),
                     uint8_t(height >> 8)};
    payload.resize(size_t(4 + width * height), mark);
    return payload;
}

Bytes payloadFor(int16_t heading) {
    const bool square = heading == 45 || heading == 90;
    return spritePayload(square ? 32 : 30, square ? 32 : 36, uint8_t(heading));
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    writeTextFile(path.string(), std::string(bytes.begin(), bytes.end()));
}

// Runs the test's loads in a fresh folder of its own, as the current directory.
class InFolder {
  public:
    explicit InFolder(const std::string& name)
        : previous_(fs::current_path()), folder_(testFolder(name)) {
        fs::current_path(folder_);
    }
    ~InFolder() { fs::current_path(previous_); }
    const fs::path& path() const { return folder_; }

  private:
    fs::path previous_, folder_;
};

void writeAllSpriteFiles(const fs::path& folder) {
    for (const SpriteFile& file : readOrder)
        writeFile(folder / file.name, putFile(payloadFor(file.heading)));
}

struct LoadResult {
    int status = -1;
    std::string message;  // of the fatal error report, empty when none
};

LoadResult loadInto(ShipSpriteSet& set) {
    TestMachine machine;
    testing::internal::CaptureStderr();
    LoadResult result;
    result.status = programEndStatus(*machine, [&] { loadShipSprites(*machine, set); });
    const std::string error = testing::internal::GetCapturedStderr();
    const size_t start = error.find("skyward: "), end = error.find(" in module ");
    if (start != std::string::npos && end != std::string::npos) {
        result.message = error.substr(start + 9, end - start - 9);
    }
    EXPECT_TRUE((*machine).files.open.empty());
    return result;
}

bool slotHolds(const ShipSpriteSet& set, int16_t heading, const Bytes& payload) {
    const auto& slot = set.slots[slotOf(heading)];
    return std::equal(payload.begin(), payload.end(), slot.begin()) &&
           std::all_of(slot.begin() + long(payload.size()), slot.end(),
                       [](uint8_t byte) { return byte == 0; });
}

bool slotEmpty(const ShipSpriteSet& set, int16_t heading) {
    return slotHolds(set, heading, {});
}

TEST(ShipSprites, EveryFileLandsInItsHeadingsSlot) {
    const InFolder folder("sprites-all");
    writeAllSpriteFiles(folder.path());
    // Other identifiers, segments and offsets, and bytes after the payload, change nothing.
    writeFile(folder.path() / "ShipRB.put", putFile(payloadFor(120), 0x00, {9, 9, 9}));
    ShipSpriteSet set;
    const LoadResult result = loadInto(set);
    ASSERT_EQ(result.status, -1) << result.message;
    for (const SpriteFile& file : readOrder) {
        EXPECT_TRUE(slotHolds(set, file.heading, payloadFor(file.heading))) << file.name;
    }
    EXPECT_TRUE(slotEmpty(set, 30));
}

// Payloads of exactly the slot's capacity (1028 for 32x32, 1084 for 30x36) load in full.
TEST(ShipSprites, SlotCapacitiesMatchTheShipSizes) {
    EXPECT_EQ(shipSlotCapacities[slotOf(90)], int(payloadFor(90).size()));
    EXPECT_EQ(shipSlotCapacities[slotOf(45)], int(payloadFor(45).size()));
    EXPECT_EQ(shipSlotCapacities[slotOf(120)], int(payloadFor(120).size()));
    EXPECT_EQ(shipSlotCapacities[slotOf(30)], 1080);
}

// Each file's slot takes a payload of exactly its capacity and refuses one byte more, be it
// the payload or the record the payload describes that is one byte too big.
TEST(ShipSprites, EachSlotTakesExactlyItsCapacity) {
    struct Case {
        const char* name;
        int16_t heading;
        int capacity;
        int width, height;            // a record of exactly the capacity
        int widerWidth, widerHeight;  // a record of one byte more
    };
    const Case cases[] = {
        {"Ship.put", 90, 1028, 16, 64, 25, 41},    {"Shipld.put", 45, 1028, 64, 16, 41, 25},
        {"ShipLB.put", 60, 1084, 27, 40, 23, 47},  {"ShipLA.put", 75, 1084, 40, 27, 47, 23},
        {"ShipRD.put", 150, 1084, 36, 30, 23, 47}, {"ShipRC.put", 135, 1084, 24, 45, 47, 23},
        {"ShipRB.put", 120, 1084, 45, 24, 23, 47}, {"ShipRA.put", 105, 1084, 54, 20, 47, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes exact = spritePayload(c.width, c.height, 0x6B);
        ASSERT_EQ(int(exact.size()), c.capacity);
        Bytes longer = exact;
        longer.push_back(0x6B);
        // The payload fits, but its width and height ask for a pixel more than the slot holds.
        Bytes widerRecord = spritePayload(c.widerWidth, c.widerHeight, 0x6C);
        ASSERT_EQ(int(widerRecord.size()), c.capacity + 1);
        widerRecord.pop_back();
        struct Load {
            const Bytes& payload;
            const std::string message;
            const Bytes& slotAfter;
        };
        const Bytes none;
        const std::string tooBig = std::string("Sprite too big for its slot: ") + c.name;
        const Load loads[] = {
            {exact, "", exact}, {longer, tooBig, none}, {widerRecord, tooBig, widerRecord}};
        for (const Load& load : loads) {
            SCOPED_TRACE(testing::Message() << load.payload.size() << " bytes");
            const InFolder folder("sprites-capacity");
            writeAllSpriteFiles(folder.path());
            writeFile(folder.path() / c.name, putFile(load.payload));
            ShipSpriteSet set;
            const LoadResult result = loadInto(set);
            EXPECT_EQ(result.message, load.message);
            EXPECT_EQ(result.status, load.message.empty() ? -1 : 1);
            EXPECT_TRUE(slotHolds(set, c.heading, load.slotAfter));
        }
    }
}

// A missing file stops the load there: the files before it are in their slots, the later
// ones are never read.
TEST(ShipSprites, MissingFileStopsTheLoadInOrder) {
    for (size_t missing = 0; missing < readOrder.size(); ++missing) {
        SCOPED_TRACE(readOrder[missing].name);
        const InFolder folder("sprites-missing");
        writeAllSpriteFiles(folder.path());
        fs::remove(folder.path() / readOrder[missing].name);
        ShipSpriteSet set;
        const LoadResult result = loadInto(set);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.message, "File not found");
        for (size_t i = 0; i < readOrder.size(); ++i) {
            const int16_t heading = readOrder[i].heading;
            EXPECT_TRUE(i < missing ? slotHolds(set, heading, payloadFor(heading))
                                    : slotEmpty(set, heading))
                << readOrder[i].name;
        }
    }
}

struct BadFileCase {
    const char* name;
    Bytes shipPut;  // the contents of "Ship.put", the first file read (a 1028-byte slot)
    const char* message;
    Bytes slotAfter;  // what the 90-degree slot holds afterwards
};

Bytes oversizePayload() {
    return Bytes(1029, 0x5A);
}

std::vector<BadFileCase> badFileCases() {
    const Bytes payload = payloadFor(90);
    Bytes cut = putFile(payload);
    cut.resize(cut.size() - 10);
    const Bytes cutPayload(payload.begin(), payload.end() - 10);
    const Bytes wideRecord = spritePayload(33, 32, 7);
    const Bytes recordHeader(wideRecord.begin(), wideRecord.begin() + 4);
    return {
        {"shorter than the header", {0xFD, 0, 0, 0}, "Bad file mode", {}},
        {"shorter than its length", cut, "Bad file mode", cutPayload},
        {"payload over the capacity",
         putFile(oversizePayload()),
         "Sprite too big for its slot: Ship.put",
         {}},
        {"length zero", putFile({}), "", {}},
        // 33 x 32 pixels are 1056 bytes with the header: more than the slot, though the
        // payload itself is short.
        {"record larger than the slot", putFile(recordHeader),
         "Sprite too big for its slot: Ship.put", recordHeader},
    };
}

class ShipSpriteFile : public testing::TestWithParam<BadFileCase> {};

void PrintTo(const BadFileCase& test, std::ostream* out) {
    *out << test.name;
}

TEST_P(ShipSpriteFile, FailsAsReportedAndStaysInItsSlot) {
    const BadFileCase& test = GetParam();
    const InFolder folder("sprites-bad");
    writeAllSpriteFiles(folder.path());
    writeFile(folder.path() / "Ship.put", test.shipPut);
    ShipSpriteSet set;
    const LoadResult result = loadInto(set);
    EXPECT_EQ(result.message, test.message);
    EXPECT_EQ(result.status, *test.message ? 1 : -1);
    EXPECT_TRUE(slotHolds(set, 90, test.slotAfter));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShipSpriteFile, testing::ValuesIn(badFileCases()));

TEST(ShipSprites, SpriteForHeadingGivesTheNineSlots) {
    const ShipSpriteSet set;
    for (int16_t heading = 30; heading <= 150; heading = int16_t(heading + 15)) {
        EXPECT_EQ(spriteForHeading(set, heading).bytes, set.slots[slotOf(heading)].data());
    }
    for (const int16_t heading : {0, 15, 29, 31, 44, 165, -30, 32767}) {
        EXPECT_EQ(spriteForHeading(set, heading).bytes, nullptr) << heading;
    }
}

// The 30-degree sprite is whatever the screen shows at (254, 123) to (282, 158).
TEST(ShipSprites, TitleCaptureCopiesTheRectangle) {
    TestMachine machine;
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    uint8_t* screen = screenMemory(pc);
    for (int i = 0; i < 64000; ++i)
        screen[i] = uint8_t(i % 251);
    ShipSpriteSet set;
    captureTitleSprite(pc, set);
    const auto& slot = set.slots[slotOf(30)];
    EXPECT_EQ(slot[0] | slot[1] << 8, 232);
    EXPECT_EQ(slot[2] | slot[3] << 8, 36);
    for (int row = 0; row < 36; ++row) {
        for (int column = 0; column < 29; ++column) {
            ASSERT_EQ(slot[size_t(4 + row * 29 + column)],
                      screen[(123 + row) * 320 + 254 + column]);
        }
    }
    EXPECT_TRUE(std::all_of(slot.begin() + 1048, slot.end(), [](uint8_t b) { return b == 0; }));
}

// The game's own data: the title holds a ship in its rectangle, on black at its edges, and
// every sprite file loads with the size of its slot.
TEST(ShipSprites, GameDataFillsEverySlot) {
    const InFolder folder("sprites-data");
    for (const SpriteFile& file : readOrder) {
        fs::copy_file(fs::path(SKYWARD_DATA_DIR) / file.name, folder.path() / file.name);
    }
    TestMachine machine;
    Machine& pc = *machine;
    ShipSpriteSet set;
    loadGifPicture(pc, std::string(SKYWARD_DATA_DIR) + "/title.gif");
    captureTitleSprite(pc, set);
    const LoadResult result = loadInto(set);
    ASSERT_EQ(result.status, -1) << result.message;
    for (int16_t heading = 30; heading <= 150; heading = int16_t(heading + 15)) {
        SCOPED_TRACE(heading);
        const SpriteRecord sprite = spriteForHeading(set, heading);
        const int width = spriteWidth(sprite), height = spriteHeight(sprite);
        const bool square = heading == 45 || heading == 90;
        EXPECT_EQ(width, heading == 30 ? 29 : square ? 32 : 30);
        EXPECT_EQ(height, square ? 32 : 36);
        const uint8_t* pixels = sprite.bytes + spriteHeaderBytes;
        const int shipPixels = int(std::count_if(pixels, pixels + width * height,
                                                 [](uint8_t pixel) { return pixel != 0; }));
        EXPECT_GT(shipPixels, width * height / 5);
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(pixels[x], 0) << "top row, column " << x;
        }
        // Rocks pass through black and the flame and hit every other colour of the ship.
        for (int i = 0; i < width * height; ++i) {
            const uint8_t colour = pixels[i];
            const bool passedThrough = colour == 0 || colour == 27 || colour == 214;
            const bool rockProof =
                colour == 4 || colour == 131 || colour == 216 || (colour >= 30 && colour <= 35);
            EXPECT_TRUE(passedThrough || !rockProof) << "colour " << int(colour);
        }
    }
}

// The title's colour map sets the colours the play screen relies on.
TEST(ShipSprites, TitleColoursKeepTheirRoles) {
    TestMachine machine;
    Machine& pc = *machine;
    loadGifPicture(pc, std::string(SKYWARD_DATA_DIR) + "/title.gif");
    auto colour = [&](int index) {
        return std::array<int, 3>{pc.vga.dac[size_t(3 * index)], pc.vga.dac[size_t(3 * index + 1)],
                                  pc.vga.dac[size_t(3 * index + 2)]};
    };
    EXPECT_EQ(colour(0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(colour(216), (std::array<int, 3>{63, 63, 63}));
    const auto red = colour(4);
    EXPECT_GE(red[0], 48);
    EXPECT_LE(std::max(red[1], red[2]), red[0] / 4);
    int lastBrightness = -1;
    for (int rock = 30; rock <= 35; ++rock) {
        const auto shade = colour(rock);
        const int brightness = shade[0] + shade[1] + shade[2];
        EXPECT_GT(brightness, lastBrightness) << "rock shade " << rock;
        lastBrightness = brightness;
    }
    EXPECT_NE(colour(131), colour(0));
}

}  // namespace
