// palette_test.cpp -- colour register access, inversions, rotations and palette files
#include "palette/palette.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/palette_test_support.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Components are int16_t because the palette calls take them so, and because the cases need values
// that no register holds, such as 100 or -1.
struct Rgb {
    int16_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

// A table in which neighbouring entries and components all differ.
RegisterTable patternTable() {
    RegisterTable table{};
    // Gives 3, 10, 17 for entry 0 and 24, 31, 38 for entry 1. The remainder keeps each value
    // within a register's 0 to 63.
    for (size_t k = 0; k < table.size(); ++k)
        table[k] = uint8_t((k * 7 + 3) % 64);
    return table;
}

std::string bytesOf(const RegisterTable& table) {
    // Built from iterators, not from a C string, because the table contains zero bytes that must
    // not end the text.
    return std::string(table.begin(), table.end());
}

class PaletteTest : public testing::Test {
  protected:
    WatchingHost host;
    // Declared after the host, which it is built on: members are constructed in the order of their
    // declaration.
    Machine pc{host};

    // Tests with several cases also call this between them to get the pattern back.
    void SetUp() override { pc.vga.dac = patternTable(); }

    Rgb dacEntry(int entry) const {
        return {pc.vga.dac[entry * 3], pc.vga.dac[entry * 3 + 1], pc.vga.dac[entry * 3 + 2]};
    }
    // Writes the registers directly, so a test's setup does not depend on the palette calls it
    // checks.
    void setDacEntry(int entry, Rgb colour) {
        pc.vga.dac[entry * 3] = uint8_t(colour.red);
        pc.vga.dac[entry * 3 + 1] = uint8_t(colour.green);
        pc.vga.dac[entry * 3 + 2] = uint8_t(colour.blue);
    }
};

// The entry number keeps its low 8 bits and a component its low 6: 261 becomes 5, -1 becomes 255,
// and 100, 64, 127 are stored as 36, 0, 63.
TEST_F(PaletteTest, EntriesGoThroughTheLowBitsOfTheirNumberAndComponents) {
    struct Case {
        int16_t index;
        Rgb written;
        int entry;
        Rgb stored;
    };
    const Case cases[] = {
        {0, {1, 2, 3}, 0, {1, 2, 3}},          {255, {63, 0, 63}, 255, {63, 0, 63}},
        {261, {10, 20, 30}, 5, {10, 20, 30}},  {-1, {4, 5, 6}, 255, {4, 5, 6}},
        {70, {100, 64, 127}, 70, {36, 0, 63}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        SetUp();
        // The whole table is compared, so a write to a neighbouring entry fails too.
        auto expected = pc.vga.dac;
        expected[c.entry * 3] = uint8_t(c.stored.red);
        expected[c.entry * 3 + 1] = uint8_t(c.stored.green);
        expected[c.entry * 3 + 2] = uint8_t(c.stored.blue);

        // Copied into a variable so that the test can see that neither call changes the caller's
        // index.
        int16_t index = c.index;
        Rgb colour = c.written;
        setPaletteEntry(pc, index, colour.red, colour.green, colour.blue);
        EXPECT_EQ(pc.vga.dac, expected);
        EXPECT_EQ(index, c.index);

        // No register can yield -1, so a component left unset by the read shows up.
        Rgb read{-1, -1, -1};
        getPaletteEntry(pc, index, read.red, read.green, read.blue);
        EXPECT_EQ(read, c.stored);
    }
}

// No write goes before this read, so the colour can come only from the registers: entry 77 holds
// 20, 27, 34 in the pattern.
TEST_F(PaletteTest, EntryReadComesFromTheRegisters) {
    int16_t index = 77;
    Rgb read;
    getPaletteEntry(pc, index, read.red, read.green, read.blue);
    EXPECT_EQ(read, dacEntry(77));
}

TEST_F(PaletteTest, ConstantsCanBeWrittenToAnEntry) {
    auto expected = patternTable();
    expected[216 * 3] = 63;
    expected[216 * 3 + 1] = 62;
    expected[216 * 3 + 2] = 61;
    // Passing literals also makes the compiler check that the parameters accept values that are
    // not variables.
    setPaletteEntry(pc, 216, 63, 62, 61);
    EXPECT_EQ(pc.vga.dac, expected);
}

TEST_F(PaletteTest, WholeTableRoundTrips) {
    // The old content must be replaced, not added to.
    PaletteString palette = "left over";
    getPalette(pc, palette);
    EXPECT_EQ(palette, bytesOf(patternTable()));

    // Blanked first, or the comparison would pass even if setPalette wrote nothing.
    pc.vga.dac.fill(0);
    setPalette(pc, palette);
    EXPECT_EQ(pc.vga.dac, patternTable());
}

TEST_F(PaletteTest, SetPaletteUsesTheFirst768Bytes) {
    pc.vga.dac.fill(0);
    // 800 bytes in all; the last 32 must be ignored without an error.
    const PaletteString palette = bytesOf(patternTable()) + std::string(32, '\x3F');
    setPalette(pc, palette);
    EXPECT_EQ(pc.vga.dac, patternTable());
}

TEST_F(PaletteTest, ShortPaletteWritesWhatItHasThenFails) {
    // One byte short: only the blue of entry 255 is missing.
    const PaletteString palette(767, '\x05');
    const FatalReport report = fatalReport(pc, host, [&] { setPalette(pc, palette); });
    EXPECT_EQ(report.status, 1);
    EXPECT_THAT(report.printed, HasSubstr("Illegal function call"));
    RegisterTable expected = patternTable();
    std::fill_n(expected.begin(), 767, 5);
    // The 767 bytes present are written before the error, and the last register keeps its pattern
    // value, 60.
    EXPECT_EQ(report.registers, expected);
}

TEST_F(PaletteTest, InvertingTwiceRestores) {
    invertPalette(pc);
    // Inverting takes a component from 63, so the 3 at the start becomes 60.
    for (int k = 0; k < 768; ++k)
        ASSERT_EQ(pc.vga.dac[k], 63 - patternTable()[k]) << k;
    invertPalette(pc);
    EXPECT_EQ(pc.vga.dac, patternTable());
}

// Bounds in the wrong order are not sorted, unlike in the rotations: 20 to 10 inverts nothing and
// leaves both variables alone. The row writes that as first 0, last -1, a range no entry falls
// into.
TEST_F(PaletteTest, RangeInversionTakesItsBoundsAsGiven) {
    struct Case {
        int16_t low, high;
        int firstInverted, lastInverted;
    };
    const Case cases[] = {{10, 12, 10, 12}, {20, 10, 0, -1}, {255, 255, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high);
        SetUp();
        int16_t low = c.low, high = c.high;
        invertPaletteRange(pc, low, high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
        for (int k = 0; k < 768; ++k) {
            // Three registers make an entry, so k / 3 is the entry that register k belongs to.
            const bool inverted = k / 3 >= c.firstInverted && k / 3 <= c.lastInverted;
            const int expected = inverted ? 63 - patternTable()[k] : patternTable()[k];
            ASSERT_EQ(pc.vga.dac[k], expected) << k;
        }
    }
}

// Down moves each colour one entry lower and wraps the lowest to the top, so a, b, c becomes b, c,
// a; Up does the opposite. Bounds given as 12, 10 work like 10, 12 and come back sorted in the
// caller's variables. A range of one entry stays as it is.
TEST_F(PaletteTest, RotationsMoveTheRangeAndSortTheCallersBounds) {
    const Rgb a{1, 2, 3}, b{4, 5, 6}, c{7, 8, 9}, outside{60, 61, 62};
    enum Direction { Down, Up };
    struct Case {
        Direction direction;
        int16_t low, high;
        std::array<Rgb, 3> result;  // entries 10, 11, 12
        int16_t lowAfter, highAfter;
    };
    const Case cases[] = {
        {Down, 10, 12, {b, c, a}, 10, 12}, {Down, 12, 10, {b, c, a}, 10, 12},
        {Up, 10, 12, {c, a, b}, 10, 12},   {Up, 12, 10, {c, a, b}, 10, 12},
        {Down, 11, 11, {a, b, c}, 11, 11}, {Up, 11, 11, {a, b, c}, 11, 11},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message()
                     << (t.direction == Down ? "down " : "up ") << t.low << ".." << t.high);
        // All five entries are set again for each case, since the previous one moved them. Entries
        // 9 and 13 border the range and show a rotation that reaches too far.
        setDacEntry(9, outside);
        setDacEntry(10, a);
        setDacEntry(11, b);
        setDacEntry(12, c);
        setDacEntry(13, outside);
        int16_t low = t.low, high = t.high;
        if (t.direction == Down) {
            rotateRangeDown(pc, low, high);
        } else {
            rotateRangeUp(pc, low, high);
        }
        EXPECT_EQ(dacEntry(10), t.result[0]);
        EXPECT_EQ(dacEntry(11), t.result[1]);
        EXPECT_EQ(dacEntry(12), t.result[2]);
        EXPECT_EQ(dacEntry(9), outside);
        EXPECT_EQ(dacEntry(13), outside);
        EXPECT_EQ(low, t.lowAfter);
        EXPECT_EQ(high, t.highAfter);
    }
}

// A dot anywhere counts, even in a folder's name, so "pal.dir\dusk" gets no ending. The Pal form
// first cuts the whole text, path included, to 8 characters: "c:\pal\dusk" becomes "c:\pal\d" and
// then "c:\pal\d.Pal". The Rgb form does not cut.
TEST(PaletteFileName, CompletesOnlyNamesWithoutADot) {
    struct Case {
        std::string name;
        PaletteFile form;
        std::string completed;
    };
    const Case cases[] = {
        {"sunset", PaletteFile::Rgb, "sunset.RGB"},
        {"longpalettename", PaletteFile::Rgb, "longpalettename.RGB"},
        {"longpalettename", PaletteFile::Pal, "longpale.Pal"},
        {"dusk", PaletteFile::Pal, "dusk.Pal"},
        {"c:\\pal\\dusk", PaletteFile::Pal, "c:\\pal\\d.Pal"},
        {"c:\\pal\\dusk", PaletteFile::Rgb, "c:\\pal\\dusk.RGB"},
        {"pal.dir\\dusk", PaletteFile::Pal, "pal.dir\\dusk"},
        {"pal.dir\\dusk", PaletteFile::Rgb, "pal.dir\\dusk"},
        {"dusk.Pal", PaletteFile::Pal, "dusk.Pal"},
        {"dusk.Pal", PaletteFile::Rgb, "dusk.Pal"},
    };
    for (const Case& c : cases) {
        // A copy, because completeFileName changes the string it is given.
        std::string name = c.name;
        completeFileName(name, c.form);
        EXPECT_EQ(name, c.completed) << c.name;
    }
}

// Each test runs in a fresh folder of its own.
class PaletteFileTest : public PaletteTest {
  protected:
    void SetUp() override {
        PaletteTest::SetUp();
        // The current folder belongs to the whole process, so it is remembered before the change
        // and put back in TearDown for the tests that follow.
        previous = fs::current_path();
        fs::current_path(
            freshDirectory(testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { fs::current_path(previous); }

    // The order of the names is whatever the file system gives; sort them before comparing with
    // more than one name.
    static std::vector<std::string> filesHere() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(".")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path previous;
};

// Bytes unlike the pattern table, so a load shows in the registers.
std::string fileBytes(size_t length) {
    std::string bytes(length, '\0');
    // Starts 1, 6, 11 where the pattern table starts 3, 10, 17.
    for (size_t k = 0; k < length; ++k)
        bytes[k] = char((k * 5 + 1) % 64);
    return bytes;
}

// A file of 767 bytes changes neither the string nor the registers, though the name still gets its
// ending. From 768 bytes on the first 768 are loaded, and a sendToDac of 0 fills the string but
// leaves the registers alone.
TEST_F(PaletteFileTest, RgbFileNeedsAFull768Bytes) {
    struct Case {
        size_t length;
        int16_t sendToDac;
    };
    const Case cases[] = {{767, 1}, {767, 0}, {768, 1}, {768, 0}, {1000, 1}, {1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, sendToDac " << c.sendToDac);
        // An earlier case may have sent its file to the registers.
        pc.vga.dac = patternTable();
        writeTextFile("sunset.RGB", fileBytes(c.length));
        std::string name = "sunset";
        PaletteString palette = "untouched";
        int16_t sendToDac = c.sendToDac;
        loadRgbFile(pc, name, palette, sendToDac);

        EXPECT_EQ(name, "sunset.RGB");
        const bool loaded = c.length >= 768;
        EXPECT_EQ(palette, loaded ? fileBytes(768) : "untouched");
        const bool sent = loaded && c.sendToDac != 0;
        EXPECT_EQ(bytesOf(pc.vga.dac), sent ? fileBytes(768) : bytesOf(patternTable()));
        EXPECT_TRUE(pc.files.open.empty());
    }
}

TEST_F(PaletteFileTest, RgbLoadLeavesOtherOpenFilesOpen) {
    writeTextFile("sunset.RGB", fileBytes(768));
    // Number 1 is taken on purpose: the RGB load must work all the same and leave that file open,
    // whereas loadPalFile fails when 1 is in use.
    openBinaryFile(pc, "other", 1);
    std::string name = "sunset";
    PaletteString palette;
    int16_t sendToDac = 1;
    loadRgbFile(pc, name, palette, sendToDac);
    EXPECT_EQ(palette, fileBytes(768));
    ASSERT_EQ(pc.files.open.size(), 1u);
    EXPECT_EQ(pc.files.open[0].number, 1);
}

// Four bytes as a Pal file stores an entry, read as one signed 32-bit number with red lowest. The
// top byte is no colour, but it decides the sign.
std::string record(uint8_t red, uint8_t green, uint8_t blue, uint8_t top) {
    return {char(red), char(green), char(blue), char(top)};
}

TEST_F(PaletteFileTest, PalFileOfHalfLengthTurnsTheRestBlack) {
    std::string bytes;
    // 128 records are 512 bytes, half of a full file. The top byte stays below 128, so no record
    // is negative and the colours come back unchanged.
    for (int entry = 0; entry < 128; ++entry) {
        bytes += record(uint8_t(entry % 64), uint8_t(entry * 3 % 64), uint8_t(entry * 7 % 64),
                        uint8_t(entry));
    }
    // Saved under the shortened name, since the loader cuts "longpalettename" to 8 characters
    // before it opens the file.
    writeTextFile("longpale.Pal", bytes);
    std::string name = "longpalettename";
    loadPalFile(pc, name);

    EXPECT_EQ(name, "longpale.Pal");
    for (int entry = 0; entry < 128; ++entry) {
        ASSERT_EQ(dacEntry(entry),
                  (Rgb{int16_t(entry % 64), int16_t(entry * 3 % 64), int16_t(entry * 7 % 64)}))
            << entry;
    }
    for (int entry = 128; entry < 256; ++entry)
        ASSERT_EQ(dacEntry(entry), Rgb{}) << entry;
}

// Take 1, 2, 3 with top byte 0x80. Dividing the negative number by 256 or by 65536 leaves a
// remainder, and dropping it rounds up, so green is 3 and blue 4 while red stays 1. With 0, 0, 0
// and 0xFF both divisions come out even, and nothing is carried.
TEST_F(PaletteFileTest, PalRecordsSplitByTruncatingDivision) {
    struct Case {
        std::string bytes;
        Rgb colour;
    };
    // A record with its top bit set is negative: truncation toward zero carries into green
    // and blue where a floor would not.
    const Case cases[] = {
        {record(1, 2, 3, 0x00), {1, 2, 3}}, {record(1, 2, 3, 0x7F), {1, 2, 3}},
        {record(1, 2, 3, 0x80), {1, 3, 4}}, {record(0x10, 0, 0, 0x80), {16, 1, 1}},
        {record(0, 0, 0, 0xFF), {0, 0, 0}}, {record(63, 63, 63, 0x00), {63, 63, 63}},
    };
    // The records are joined in order, so case n of the table becomes entry n.
    std::string bytes;
    for (const Case& c : cases)
        bytes += c.bytes;
    writeTextFile("records.Pal", bytes);
    std::string name = "records";
    loadPalFile(pc, name);
    for (size_t entry = 0; entry < std::size(cases); ++entry) {
        EXPECT_EQ(dacEntry(int(entry)), cases[entry].colour) << entry;
    }
}

// Closes files it did not open itself, here numbers 3 and 7, where loadRgbFile leaves others open.
TEST_F(PaletteFileTest, PalLoadClosesEveryOpenFile) {
    writeTextFile("dawn.Pal", std::string(1024, '\0'));
    openBinaryFile(pc, "other", 3);
    openInputFile(pc, "absent", 7);
    std::string name = "dawn";
    loadPalFile(pc, name);
    EXPECT_TRUE(pc.files.open.empty());
}

// The load stops with a fatal error before it touches a register, so the report still shows the
// pattern.
TEST_F(PaletteFileTest, PalLoadNeedsFileNumberOne) {
    openBinaryFile(pc, "other", 1);
    std::string name = "dawn";
    const FatalReport report = fatalReport(pc, host, [&] { loadPalFile(pc, name); });
    EXPECT_EQ(report.status, 1);
    EXPECT_THAT(report.printed, HasSubstr("File already open"));
    EXPECT_EQ(report.registers, patternTable());
}

TEST_F(PaletteFileTest, LoadingAMissingFileCreatesNothing) {
    std::string rgbName = "absent";
    PaletteString palette = "untouched";
    int16_t sendToDac = 1;
    // The RGB load goes first, because it must leave the registers as they are, while the Pal load
    // of a missing file turns every entry black.
    loadRgbFile(pc, rgbName, palette, sendToDac);
    EXPECT_EQ(palette, "untouched");
    EXPECT_EQ(pc.vga.dac, patternTable());

    std::string palName = "absent";
    loadPalFile(pc, palName);
    for (int entry = 0; entry < 256; ++entry)
        ASSERT_EQ(dacEntry(entry), Rgb{}) << entry;

    // Opening a file for reading must not leave an empty one behind.
    EXPECT_EQ(filesHere(), std::vector<std::string>{});
    EXPECT_TRUE(pc.files.open.empty());
}

TEST_F(PaletteFileTest, SavedPaletteLoadsBackAsRgb) {
    std::string name = "dusk";
    savePaletteFile(pc, name);
    EXPECT_EQ(name, "dusk.Pal");
    // The saved file is the 768 register bytes, three to an entry, not the four-byte records that
    // loadPalFile reads. That is why it is loaded back with loadRgbFile.
    EXPECT_EQ(readTextFile("dusk.Pal"), bytesOf(patternTable()));
    EXPECT_TRUE(pc.files.open.empty());

    // Changes every register, since no whole number equals 63 minus itself, so the load has to
    // restore them all.
    invertPalette(pc);
    // Given with its ending, or the RGB load would look for "dusk.RGB".
    std::string loadName = "dusk.Pal";
    PaletteString palette;
    int16_t sendToDac = 1;
    loadRgbFile(pc, loadName, palette, sendToDac);
    EXPECT_EQ(pc.vga.dac, patternTable());
    EXPECT_EQ(palette, bytesOf(patternTable()));
}

TEST_F(PaletteFileTest, SavingOverALongerFileLeavesExactlyThePalette) {
    // 1024 bytes, longer than a palette: 256 old bytes would remain at the end if saving did not
    // shorten the file.
    writeTextFile("over.Pal", std::string(1024, '\x3F'));
    std::string name = "over";
    savePaletteFile(pc, name);
    EXPECT_EQ(readTextFile("over.Pal"), bytesOf(patternTable()));
}

}  // namespace
