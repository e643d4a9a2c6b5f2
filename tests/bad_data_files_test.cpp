// bad_data_files_test.cpp -- the binary with each data file missing, empty, cut short, a folder
// or random bytes: every case ends as the loaders report it and leaves the game's folder alone
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "loaders/ship_sprites.h"
#include "tests/game_runs.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

enum class Ending {
    Rejected,  // the picture loader's message on stdout, status 1, no wait
    Fatal,     // the fatal error report, which waits for a key, status 1
    PlaysOn,   // the game goes on to its game-over screen, status 0
};

struct BadFileCase {
    std::string file;
    std::string damage;
    // Spoils the file at this path, a copy of the good one.
    std::function<void(const fs::path&)> spoil;
    Ending ending;
    std::string message;
};

void PrintTo(const BadFileCase& test, std::ostream* out) {
    *out << test.file << " " << test.damage;
}

Bytes fileBytes(const fs::path& path) {
    const std::string text = readTextFile(path.string());
    return Bytes(text.begin(), text.end());
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    writeTextFile(path.string(), std::string(bytes.begin(), bytes.end()));
}

Bytes goodFile(const std::string& name) {
    return fileBytes(fs::path(SKYWARD_DATA_DIR) / name);
}

// The same bytes for the same file on every run.
Bytes randomBytes(size_t count, const std::string& file) {
    std::mt19937 random(uint32_t(std::hash<std::string>{}(file)) ^ 0x5EEDu);
    Bytes bytes(count);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

std::function<void(const fs::path&)> cutAt(size_t size) {
    return [size](const fs::path& path) { fs::resize_file(path, size); };
}

void removeFile(const fs::path& path) {
    fs::remove(path);
}
void emptyFile(const fs::path& path) {
    fs::resize_file(path, 0);
}
void folderInstead(const fs::path& path) {
    fs::remove(path);
    fs::create_directory(path);
}

// Keeps the first `kept` bytes and makes the rest random.
std::function<void(const fs::path&)> randomAfter(size_t kept, const std::string& file) {
    return [kept, file](const fs::path& path) {
        Bytes bytes = fileBytes(path);
        const Bytes noise = randomBytes(bytes.size(), file);
        std::copy(noise.begin() + long(kept), noise.end(), bytes.begin() + long(kept));
        writeBytes(path, bytes);
    };
}

// Our title picture: the 13-byte header and its colour map, then at once the 10-byte image
// descriptor and the image data.
struct PictureLayout {
    size_t colourMapEnd;
    size_t imageDataStart;
    size_t size;
};

PictureLayout titleLayout() {
    const Bytes title = goodFile("title.gif");
    const uint8_t flags = title.at(10);
    const size_t mapEnd = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
    if (title.at(mapEnd) != 0x2C)
        throw std::runtime_error("title.gif: no image descriptor after the colour map");
    return {mapEnd, mapEnd + 10, title.size()};
}

std::vector<BadFileCase> titleCases() {
    const std::string name = "title.gif";
    const PictureLayout layout = titleLayout();
    const size_t imageData = layout.size - layout.imageDataStart;
    const std::string notGif = "Not a GIF87a file.";
    const std::string unknownBlock = "Unknown extension type.";
    return {
        {name, "missing", removeFile, Ending::Rejected, notGif},
        {name, "empty", emptyFile, Ending::Rejected, notGif},
        {name, "cut in the signature", cutAt(3), Ending::Rejected, notGif},
        // The missing flags read as 0: no colour map, and a zero where a block should begin.
        {name, "cut in the screen descriptor", cutAt(10), Ending::Rejected, unknownBlock},
        {name, "cut in the colour map", cutAt(13 + (layout.colourMapEnd - 13) / 2),
         Ending::Rejected, unknownBlock},
        {name, "cut in the image descriptor", cutAt(layout.colourMapEnd + 5), Ending::PlaysOn, ""},
        {name, "cut early in the image data", cutAt(layout.imageDataStart + imageData / 5),
         Ending::PlaysOn, ""},
        {name, "cut late in the image data", cutAt(layout.imageDataStart + imageData * 4 / 5),
         Ending::PlaysOn, ""},
        {name, "a folder", folderInstead, Ending::Fatal, "Path/File access error"},
        {name, "random bytes", randomAfter(0, name), Ending::Rejected, notGif},
        {name, "random image data", randomAfter(layout.imageDataStart, name), Ending::PlaysOn, ""},
    };
}

int slotCapacity(const std::string& name) {
    const std::vector<std::pair<std::string, int16_t>> headings = {
        {"Shipld.put", 45},  {"ShipLB.put", 60},  {"ShipLA.put", 75},  {"Ship.put", 90},
        {"ShipRA.put", 105}, {"ShipRB.put", 120}, {"ShipRC.put", 135}, {"ShipRD.put", 150}};
    for (const auto& [file, heading] : headings) {
        if (file == name)
            return shipSlotCapacities[size_t((heading - 30) / 15)];
    }
    throw std::runtime_error("no slot for " + name);
}

uint16_t wordAt(const Bytes& bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

// How the loader answers a sprite file of random bytes: by the payload length in its header,
// then by the pixels its record claims.
std::pair<Ending, std::string> randomSpriteEnding(const std::string& name) {
    const Bytes bytes = randomBytes(goodFile(name).size(), name);
    const int capacity = slotCapacity(name);
    const std::string tooBig = "Sprite too big for its slot: " + name;
    const size_t length = wordAt(bytes, 5);
    if (int(length) > capacity)
        return {Ending::Fatal, tooBig};
    if (7 + length > bytes.size())
        return {Ending::Fatal, "Bad file mode"};
    if (4 + wordAt(bytes, 7) / 8 * wordAt(bytes, 9) > capacity)
        return {Ending::Fatal, tooBig};
    return {Ending::PlaysOn, ""};
}

// The record's width word raised so that its pixels need more than the slot holds, while
// the payload stays as long as it was.
void oversizedRecord(const fs::path& path) {
    Bytes bytes = fileBytes(path);
    const uint16_t height = std::max<uint16_t>(wordAt(bytes, 9), 1);
    const uint16_t width = uint16_t(bytes.size() / height + 1);
    bytes[7] = uint8_t(width * 8);
    bytes[8] = uint8_t((width * 8) >> 8);
    writeBytes(path, bytes);
}

std::vector<BadFileCase> spriteCases(const std::string& name) {
    const size_t size = goodFile(name).size();
    const auto [randomEnding, randomMessage] = randomSpriteEnding(name);
    return {
        {name, "missing", removeFile, Ending::Fatal, "File not found"},
        {name, "empty", emptyFile, Ending::Fatal, "Bad file mode"},
        {name, "cut in the header", cutAt(4), Ending::Fatal, "Bad file mode"},
        {name, "cut in the record's header", cutAt(9), Ending::Fatal, "Bad file mode"},
        {name, "cut in the pixels", cutAt(size / 2), Ending::Fatal, "Bad file mode"},
        {name, "a folder", folderInstead, Ending::Fatal, "Path/File access error"},
        {name, "random bytes", randomAfter(0, name), randomEnding, randomMessage},
        {name, "random pixels", randomAfter(11, name), Ending::PlaysOn, ""},
        {name, "a record larger than its slot", oversizedRecord, Ending::Fatal,
         "Sprite too big for its slot: " + name},
    };
}

std::vector<BadFileCase> allCases() {
    std::vector<BadFileCase> cases = titleCases();
    for (const char* name : dataFileNames) {
        if (std::string(name) == "title.gif")
            continue;
        for (BadFileCase& test : spriteCases(name))
            cases.push_back(std::move(test));
    }
    return cases;
}

std::string caseName(const BadFileCase& test) {
    std::string name = test.file + "_" + test.damage;
    for (char& c : name) {
        if (!std::isalnum(uint8_t(c)))
            c = '_';
    }
    return name;
}

// Every entry of the folder, the folder itself included, with its time, size and contents.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> entries;
    auto describe = [&](const fs::path& path) {
        const auto time = fs::last_write_time(path).time_since_epoch().count();
        std::string entry = fs::relative(path, folder).string() + " " + std::to_string(time);
        if (fs::is_directory(path)) {
            entry += " folder";
        } else {
            uint64_t hash = 14695981039346656037ull;
            const Bytes bytes = fileBytes(path);
            for (const uint8_t byte : bytes)
                hash = (hash ^ byte) * 1099511628211ull;
            entry += " " + std::to_string(bytes.size()) + " bytes, hash " + std::to_string(hash);
        }
        entries.push_back(entry);
    };
    describe(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        describe(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Presses a key once a fatal report has had time to show, then plays a second of round 1 and
// confirms the game-over screen. The text dumps go beside the game's folder, never into it.
std::string script(const fs::path& outside) {
    const std::string dumps = outside.string();
    return "wait 0.9\ntext " + dumps + "/screen.txt\nkey a\nwait 0.5\nkey Enter\nwait 1\n" +
           "key Escape\nwait 0.5\ntext " + dumps + "/over.txt\nkey Enter\n";
}

class BadDataFile : public testing::TestWithParam<BadFileCase> {};

TEST_P(BadDataFile, EndsAsReportedAndLeavesTheFolderAlone) {
    const BadFileCase& test = GetParam();
    const fs::path outside = freshDirectory("bad-data-" + caseName(test));
    const fs::path game = outside / "game";
    fs::create_directory(game);
    copyDataFiles(game.string());
    test.spoil(game / test.file);
    writeTextFile((outside / "play.txt").string(), script(outside));
    const std::vector<std::string> before = listing(game);

    const RunResult run = runSkyward("--headless --script ../play.txt", game.string());

    EXPECT_EQ(listing(game), before);
    const std::string screen = readTextFile((outside / "screen.txt").string());
    const std::string over = readTextFile((outside / "over.txt").string());
    switch (test.ending) {
        case Ending::Rejected:
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_EQ(run.output, test.message + "\n");
            EXPECT_FALSE(fs::exists(outside / "screen.txt")) << "the program ended at once";
            break;
        case Ending::Fatal:
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_EQ(run.output.rfind("skyward: " + test.message + " in module ", 0), 0u)
                << run.output;
            EXPECT_NE(screen.find("Hit any key to return to system"), std::string::npos) << screen;
            EXPECT_FALSE(fs::exists(outside / "over.txt")) << "the key ended the program";
            break;
        case Ending::PlaysOn:
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.output, "");
            EXPECT_NE(over.find("GAME OVER - LVL 1"), std::string::npos) << over;
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(EachFile, BadDataFile, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<BadFileCase>& info) {
                             return caseName(info.param);
                         });

}  // namespace
