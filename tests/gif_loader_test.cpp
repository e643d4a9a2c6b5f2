// gif_loader_test.cpp -- the GIF87a loader against giflib and on small hand-made pictures, and
// its decoder on bytes in memory
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "loaders/byte_source.h"
#include "loaders/gif_decoder.h"
#include "loaders/gif_loader.h"
#include "platform/framebuffer.h"
#include "platform/vga.h"
#include "tests/test_support.h"
#include "tools/game_art.h"
#include "tools/gif_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// First row and row step of the four passes of an interlaced image.
constexpr std::array<std::pair<int, int>, 4> interlacePasses = {{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};

// ---- building pictures by hand ----

// Image data: codes packed least-significant bit first, the width following the decoder's
// table (one entry per code after the first following a clear, 12 bits at most).
class Codes {
  public:
    // Without a clear code first, the decoder makes an entry for the very first code too.
    explicit Codes(int minimumCodeSize) : m_(minimumCodeSize) {
        reset();
        firstAfterClear_ = false;
    }
    // For a minimum code size of 2 the clear code is 4, the end code 5 and the first table entry
    // 6.
    int clearCode() const { return 1 << m_; }
    int endCode() const { return clearCode() + 1; }
    int width() const { return width_; }

    Codes& clear() { return code(clearCode()); }
    Codes& end() { return code(endCode()); }
    Codes& code(int value) {
        // The new code goes above the bits still waiting, at the width in force before this code
        // changes the table. At most 7 bits wait between calls, so 64 bits are plenty.
        bits_ |= uint64_t(value) << bitCount_;
        bitCount_ += width_;
        while (bitCount_ >= 8) {
            bytes_.push_back(uint8_t(bits_));
            bits_ >>= 8;
            bitCount_ -= 8;
        }
        if (value == clearCode()) {
            // A clear is itself written at the old width; the codes after it start again at the
            // narrow one.
            reset();
        } else if (value != endCode() && !std::exchange(firstAfterClear_, false)) {
            // This entry count mirrors the decoder's. With size 2, the codes 4, 1, 2, 3 go out in
            // 3 bits each: 2 makes entry 6, 3 makes entry 7, next_ becomes 8, which does not fit
            // in 3 bits, and the following code takes 4.
            if (next_ < 4096)
                ++next_;
            if (next_ > (1 << width_) - 1 && width_ < 12)
                ++width_;
        }
        return *this;
    }
    Codes& codes(std::initializer_list<int> values) {
        for (const int value : values)
            code(value);
        return *this;
    }
    // The data as sub-blocks of up to `blockSize` bytes; with the terminator unless cut.
    Bytes subBlocks(size_t blockSize = 255, bool terminated = true) const {
        // Works on a copy, so the unfinished last byte can be added without changing the object,
        // and the same codes can be cut into blocks of several sizes.
        Bytes data = bytes_;
        if (bitCount_ > 0)
            data.push_back(uint8_t(bits_));
        Bytes out;
        // Each sub-block is a length byte and then its data, so `blockSize` has to lie between 1
        // and 255.
        for (size_t at = 0; at < data.size(); at += blockSize) {
            const size_t part = std::min(blockSize, data.size() - at);
            out.push_back(uint8_t(part));
            out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + part));
        }
        if (terminated)
            out.push_back(0);
        return out;
    }

  private:
    // The table starts after the clear and end codes, and codes are one bit wider than the minimum
    // code size to make room for those two.
    void reset() {
        width_ = m_ + 1;
        next_ = clearCode() + 2;
        firstAfterClear_ = true;
    }
    int m_, width_ = 0, next_ = 0;
    bool firstAfterClear_ = true;
    Bytes bytes_;
    uint64_t bits_ = 0;
    int bitCount_ = 0;
};

// One code per pixel between a clear and an end code. Pixels must be below the clear code, so 0 to
// 3 for size 2. The width still grows along the way, because the decoder makes table entries even
// when no code refers to them.
Codes literals(int minimumCodeSize, const std::vector<int>& pixels) {
    Codes codes(minimumCodeSize);
    codes.clear();
    for (const int pixel : pixels)
        codes.code(pixel);
    return codes.end();
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}
// Low byte first. Only 16 bits are kept, so 0xFFFE stands for -2 when the reader takes the word as
// signed.
void appendWord(Bytes& out, int value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// "GIF87a", a 320x200 screen, a map of 2^bits entries (entry i = 4i, 4i+1, 4i+2) unless
// `withMap` is false, the background index.
Bytes header(uint8_t background, int bits = 8, bool withMap = true, uint8_t reserved = 0) {
    Bytes out = {'G', 'I', 'F', '8', '7', 'a'};
    appendWord(out, 320);
    appendWord(out, 200);
    // Bit 7 announces the colour map and the low three bits hold its size less one: 256 entries
    // give 0x87.
    out.push_back(uint8_t((withMap ? 0x80 : 0) | (bits - 1)));
    out.push_back(background);
    out.push_back(reserved);
    if (withMap) {
        // The shift comes before the comparison, so this writes 3 * 2^bits bytes. Values wrap at
        // 256: entry 64 begins with 0 again.
        for (int i = 0; i < 3 << bits; ++i)
            out.push_back(uint8_t(4 * (i / 3) + i % 3));
    }
    return out;
}

// Where an image lies on the 320x200 screen. It may stick out on any side; left and top can be
// given as 0xFFFE or 0xFFFF to mean -2 or -1.
struct ImagePlace {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
};

// The data begin 11 bytes in: the separator, four words, the flags at offset 9 and the minimum
// code size come first. Tests that patch or cut a file count on these offsets.
Bytes image(const ImagePlace& place, int minimumCodeSize, const Bytes& data) {
    Bytes out = {','};
    appendWord(out, place.left);
    appendWord(out, place.top);
    appendWord(out, place.width);
    appendWord(out, place.height);
    out.push_back(place.interlaced ? 0x40 : 0);
    out.push_back(uint8_t(minimumCodeSize));
    append(out, data);
    return out;
}

// A complete file with one image and a trailer. The colour map has 256 entries whatever the
// minimum code size.
Bytes picture(uint8_t background, const ImagePlace& place, int minimumCodeSize,
              const Codes& codes) {
    Bytes out = header(background);
    append(out, image(place, minimumCodeSize, codes.subBlocks()));
    out.push_back(';');
    return out;
}

// ---- loading ----

struct Loaded {
    int status = -1;  // -1: the call returned
    std::string output;
    // The whole display memory, not just the visible part, so that writes past the screen can be
    // found.
    std::array<uint8_t, 65536> memory{};
    std::array<uint8_t, 768> dac{};
    std::array<uint8_t, 768> dacBefore{};
};

std::string writePicture(const std::string& folder, const Bytes& bytes) {
    const std::string path = testFolder(folder) + "/picture.gif";
    writeTextFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// Loads `path` on a fresh machine in the 320x200 mode with its default colours.
Loaded loadPath(const std::string& path, const std::string& script = "") {
    TestMachine machine(script);
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    Loaded loaded;
    // Taken after the mode is set, so any difference between the two copies of the registers is
    // the loader's doing.
    loaded.dacBefore = pc.vga.dac;
    // Rejections print to standard output, so it is captured around the load and can be compared
    // with the expected message.
    testing::internal::CaptureStdout();
    loaded.status = programEndStatus(pc, [&] { loadGifPicture(pc, path); });
    loaded.output = testing::internal::GetCapturedStdout();
    loaded.memory = pc.vga.memory;
    loaded.dac = pc.vga.dac;
    // Checked whether the load returned or ended the program, so each rejection path has to close
    // the file as well.
    EXPECT_TRUE(pc.files.open.empty()) << "the picture file was left open";
    return loaded;
}

Loaded loadBytes(const Bytes& bytes) {
    return loadPath(writePicture("gif", bytes));
}

// The bytes after the visible screen are still zero, which shows that rows below row 199 were
// dropped and not written further on.
bool nothingPastScreen(const Loaded& loaded) {
    return std::all_of(loaded.memory.begin() + frameBytes, loaded.memory.end(),
                       [](uint8_t byte) { return byte == 0; });
}

// ---- giflib's view of a file ----

struct Decoded {
    std::vector<uint8_t> screen = std::vector<uint8_t>(frameBytes, 0);
    std::array<uint8_t, 768> colours{};  // 6-bit, as the colour registers hold them
};

// Draws the first image as giflib decodes it: background everywhere, then each line at its place,
// cut at the right and bottom edges. The colours stay 0 if the file has no global map.
Decoded giflibDecode(const std::string& path) {
    Decoded decoded;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    // A function that returns a value cannot use ASSERT, so a failed open is reported above and a
    // blank picture goes back.
    if (!gif)
        return decoded;
    const ColorMapObject* map = gif->SColorMap;
    for (int i = 0; map && i < map->ColorCount; ++i) {
        // The 8-bit colours are brought to the registers' 6 bits: 255 becomes 63.
        decoded.colours[size_t(3 * i)] = map->Colors[i].Red / 4;
        decoded.colours[size_t(3 * i + 1)] = map->Colors[i].Green / 4;
        decoded.colours[size_t(3 * i + 2)] = map->Colors[i].Blue / 4;
    }
    std::fill(decoded.screen.begin(), decoded.screen.end(), uint8_t(gif->SBackGroundColor));
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    // Skips extension blocks up to the first image. giflib sets `extension` to null at the end of
    // a block's data, which ends the inner loop.
    while (DGifGetRecordType(gif, &record) == GIF_OK && record != IMAGE_DESC_RECORD_TYPE) {
        if (record == TERMINATE_RECORD_TYPE)
            break;
        int code = 0;
        GifByteType* extension = nullptr;
        DGifGetExtension(gif, &code, &extension);
        while (extension)
            DGifGetExtensionNext(gif, &extension);
    }
    EXPECT_EQ(DGifGetImageDesc(gif), GIF_OK);
    const GifImageDesc& desc = gif->Image;
    // giflib hands out lines in the order of the data, so for an interlaced image this list says
    // which row each line belongs to. For 10 rows it is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    std::vector<int> rows;
    if (desc.Interlace) {
        for (const auto& [first, step] : interlacePasses) {
            for (int row = first; row < desc.Height; row += step)
                rows.push_back(row);
        }
    } else {
        for (int row = 0; row < desc.Height; ++row)
            rows.push_back(row);
    }
    // A full line is read even when part of it lies off the screen; the cut is made while copying.
    std::vector<GifPixelType> line(size_t(desc.Width));
    for (const int row : rows) {
        EXPECT_EQ(DGifGetLine(gif, line.data(), desc.Width), GIF_OK);
        for (int x = 0; x < desc.Width; ++x) {
            const int sx = desc.Left + x, sy = desc.Top + row;
            if (sx < 320 && sy < 200)
                decoded.screen[size_t(sy * 320 + sx)] = line[size_t(x)];
        }
    }
    DGifCloseFile(gif, &error);
    return decoded;
}

// Suits files with a full 256-colour map: with a smaller one the loader keeps the old registers
// after the map, while giflib's side holds zeros there.
void expectSameAsGiflib(const std::string& path) {
    const Loaded ours = loadPath(path);
    ASSERT_EQ(ours.status, -1) << ours.output;
    const Decoded theirs = giflibDecode(path);
    // Counted first and checked once, so a wrong picture gives one failure and not one for each
    // pixel.
    int differing = 0;
    for (int i = 0; i < frameBytes; ++i)
        differing += ours.memory[size_t(i)] != theirs.screen[size_t(i)];
    EXPECT_EQ(differing, 0) << "pixels that differ from giflib's";
    EXPECT_EQ(ours.dac, theirs.colours);
}

// The same seed gives the same picture on each run, so a failure can be repeated.
IndexedPicture randomPicture(uint32_t seed) {
    IndexedPicture picture{320, 200, Bytes(frameBytes), {}};
    for (uint8_t& pixel : picture.pixels) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the lowest bits of such a generator repeat after a few steps.
        pixel = uint8_t(seed >> 16);
    }
    for (size_t i = 0; i < picture.colours.size(); ++i)
        picture.colours[i] = uint8_t(i * 37);
    return picture;
}

TEST(GifLoader, TitlePictureMatchesGiflib) {
    expectSameAsGiflib(std::string(SKYWARD_DATA_DIR) + "/title.gif");
}

// Random pixels fill the code table again and again; interlaced rows come in four passes.
TEST(GifLoader, RandomPicturesMatchGiflib) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "sequential");
        const Bytes bytes = encodeGif(randomPicture(interlaced ? 7 : 3), interlaced);
        expectSameAsGiflib(writePicture("gif-random", bytes));
    }
}

// ---- decoding cases: what lands on the screen ----

struct Pixel {
    int x, y, value;
};

// One file and the exact screen it must give. Pixels missing from the list are expected to hold
// the background, so a stray pixel fails the case too.
struct DecodeCase {
    const char* name;
    Bytes file;
    uint8_t background;
    std::vector<Pixel> pixels;  // every pixel that is not the background
};

// Pairs the two lists by position: rows {0, 2, 1} with values {1, 2, 3} put 2 on row 2. `values`
// must be at least as long as `rows`.
std::vector<Pixel> column0(const std::vector<int>& rows, const std::vector<int>& values) {
    std::vector<Pixel> pixels;
    for (size_t i = 0; i < rows.size(); ++i)
        pixels.push_back({0, rows[i], values[i]});
    return pixels;
}

std::vector<int> counting(int from, int count) {
    std::vector<int> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values[size_t(i)] = from + i;
    return values;
}

// A 1-wide interlaced image 400 rows high: every screen row gets the value row + 1.
DecodeCase tallInterlacedCase() {
    // Rows 200 to 399 are in the data as well, and each pass has to read through its share of them
    // before the next pass starts. Row 208, for instance, carries 9, the value of row 8.
    std::vector<int> dataOrder;
    for (const auto& [first, step] : interlacePasses) {
        for (int row = first; row < 400; row += step)
            dataOrder.push_back(row % 200 + 1);
    }
    std::vector<Pixel> pixels;
    for (int row = 0; row < 200; ++row)
        pixels.push_back({0, row, row + 1});
    return {"interlaced image taller than the screen",
            picture(0, {0, 0, 1, 400, true}, 8, literals(8, dataOrder)), 0, pixels};
}

// Literal codes until the table is full (width 12 from entry 2048 on), then a code of the
// full table, literals that add no entry, and a clear back to 9-bit codes.
DecodeCase fullTableCase() {
    Codes codes(8);
    codes.clear();
    std::vector<int> values;
    // The first literal after the clear makes no entry, so 3839 literals make the 3838 entries
    // from 258 to 4095.
    constexpr int literalsToFill = 4096 - 258 + 1;
    for (int i = 0; i < literalsToFill; ++i) {
        // Values run from 1 to 255 and leave out 0, the background, so a pixel that was not drawn
        // cannot pass for a drawn one.
        values.push_back(i * 7 % 255 + 1);
        codes.code(values.back());
    }
    EXPECT_EQ(codes.width(), 12);
    codes.code(4095);  // entry 4095: literal 3837 then the first pixel of literal 3838
    values.push_back(values[3837]);
    values.push_back(values[3838]);
    // With the table full, neither its size nor the width changes any more: these three still take
    // 12 bits each.
    for (const int value : {9, 8, 7}) {
        codes.code(value);
        values.push_back(value);
    }
    // The clear goes out in 12 bits and the 200 in 9, so a decoder that resets its width too early
    // or too late loses the last pixel.
    codes.clear().code(200).end();
    values.push_back(200);
    std::vector<Pixel> pixels;
    // The image is as wide as the screen, so value i lands at column i % 320 of row i / 320. There
    // are 3845 values: twelve full rows and five pixels of the thirteenth, the rest staying
    // background.
    for (size_t i = 0; i < values.size(); ++i) {
        pixels.push_back({int(i % 320), int(i / 320), values[i]});
    }
    return {"width growth to 12 and a full table", picture(0, {0, 0, 320, 13}, 8, codes), 0,
            pixels};
}

DecodeCase extensionsCase() {
    Bytes file = header(0);
    append(file, {0x21, 0xF9, 4, 1, 2, 3, 4, 0});
    // The closing 255 is the length of the next sub-block, whose data are the x bytes appended
    // below. The comment thus has sub-blocks of 3, 255 and 1 bytes before its terminator.
    append(file, {0x21, 0xFE, 3, 'a', 'b', 'c', 255});
    append(file, Bytes(255, 'x'));
    append(file, {1, 'y', 0});
    append(file, image({0, 0, 2, 1}, 2, literals(2, {1, 2}).subBlocks()));
    return {"extension blocks skipped", file, 0, {{0, 0, 1}, {1, 0, 2}}};
}

// If the second image were drawn, it would turn the pixels of the first into 3.
DecodeCase secondImageCase() {
    Bytes file = header(0);
    append(file, image({0, 0, 2, 1}, 2, literals(2, {1, 2}).subBlocks()));
    append(file, image({0, 0, 2, 2}, 2, literals(2, {3, 3, 3, 3}).subBlocks()));
    file.push_back(';');
    return {"second image ignored", file, 0, {{0, 0, 1}, {1, 0, 2}}};
}

// The four codes fill 12 bits, so the last byte ends in four zero bits. By then codes are 4 bits
// wide, and those bits read as a pixel of value 0, the same as the background; that is why only
// three pixels are listed.
DecodeCase dataRunOutCase(bool atEndOfFile) {
    Bytes file = header(0);
    const Codes codes = Codes(2).codes({4, 1, 2, 3});
    append(file, image({0, 0, 8, 1}, 2, codes.subBlocks(255, !atEndOfFile)));
    // A second image follows the terminated data, so a decoder that read on past the terminator
    // would meet bytes that are not its own.
    if (!atEndOfFile)
        append(file, image({0, 0, 8, 1}, 2, literals(2, {3, 3, 3}).subBlocks()));
    return {atEndOfFile ? "data cut by the end of the file" : "data ended without an end code",
            file,
            0,
            {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}}};
}

// Most codes are chosen so that a table slip shows as a wrong pixel. In 4, 1, 2, 3, 7, 9, 5 the
// code 2 makes entry 6, 3 makes 7 (the pixels 2 3), and 7 draws them and makes 8. Code 9 is then
// the entry about to be made: the previous string plus its own first pixel, 2 3 2. The row reads 1
// 2 3 2 3 2 3 2.
std::vector<DecodeCase> decodeCases() {
    // Without a clear first, the previous code counts as 0. So in 2, 6, 5 the code 2 already makes
    // entry 6 from the pixels 0 and 2, and the row becomes 2 0 2, whose middle pixel equals the
    // background and is left out of the list.
    return {
        {"narrow image on the background",
         picture(3, {10, 5, 3, 2}, 2, literals(2, {1, 2, 1, 2, 1, 0})),
         3,
         {{10, 5, 1}, {11, 5, 2}, {12, 5, 1}, {10, 6, 2}, {11, 6, 1}, {12, 6, 0}}},
        {"wide image cut at column 320",
         picture(0, {318, 0, 4, 2}, 2, literals(2, {1, 2, 3, 1, 2, 3, 1, 2})),
         0,
         {{318, 0, 1}, {319, 0, 2}, {318, 1, 2}, {319, 1, 3}}},
        {"negative left edge",
         picture(0, {0xFFFE, 0, 4, 1}, 2, literals(2, {1, 2, 3, 1})),
         0,
         {{0, 0, 3}, {1, 0, 1}}},
        {"rows below the screen dropped",
         picture(0, {0, 198, 2, 4}, 2, literals(2, {1, 2, 3, 1, 2, 2, 3, 3})),
         0,
         {{0, 198, 1}, {1, 198, 2}, {0, 199, 3}, {1, 199, 1}}},
        {"image below the screen", picture(0, {0, 250, 2, 2}, 2, literals(2, {1, 2, 3, 1})), 0, {}},
        {"negative top",
         picture(0, {0, 0xFFFF, 1, 3}, 2, literals(2, {1, 2, 3})),
         0,
         {{0, 0, 2}, {0, 1, 3}}},
        {"interlaced row order", picture(0, {0, 0, 1, 10, true}, 4, literals(4, counting(1, 10))),
         0, column0({0, 8, 4, 2, 6, 1, 3, 5, 7, 9}, counting(1, 10))},
        {"interlaced image of three rows",
         picture(0, {0, 0, 1, 3, true}, 2, literals(2, {1, 2, 3})), 0,
         column0({0, 2, 1}, {1, 2, 3})},
        {"interlaced image of one row",
         picture(0, {0, 5, 2, 1, true}, 2, literals(2, {1, 2, 3, 3})),
         0,
         {{0, 5, 1}, {1, 5, 2}}},
        tallInterlacedCase(),
        {"code equal to nextFreeCode",
         picture(0, {0, 0, 8, 1}, 2, Codes(2).codes({4, 1, 2, 3, 7, 9, 5})),
         0,
         {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 2}, {4, 0, 3}, {5, 0, 2}, {6, 0, 3}, {7, 0, 2}}},
        fullTableCase(),
        extensionsCase(),
        secondImageCase(),
        {"code above nextFreeCode stops quietly",
         picture(0, {0, 0, 4, 1}, 2, Codes(2).codes({4, 1, 2, 3, 10, 3, 5})),
         0,
         {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}}},
        {"code one above nextFreeCode stops quietly",
         picture(0, {0, 0, 4, 1}, 2, Codes(2).codes({4, 1, 2, 3, 9, 3, 5})),
         0,
         {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}}},
        dataRunOutCase(false),
        dataRunOutCase(true),
        {"minimum code size 11 starts at 12 bits",
         picture(6, {0, 0, 4, 1}, 11, Codes(11).codes({2048, 1, 2, 2050, 2049})),
         6,
         {{0, 0, 1}, {1, 0, 2}, {2, 0, 1}, {3, 0, 2}}},
        {"minimum code size above 11 draws nothing",
         picture(6, {0, 0, 2, 1}, 12, Codes(11).codes({2048, 1, 2, 2049})),
         6,
         {}},
        {"end code right after a clear",
         picture(0, {0, 0, 2, 1}, 2, Codes(2).codes({4, 5, 1, 5})),
         0,
         {}},
        {"clear codes in a row",
         picture(0, {0, 0, 2, 1}, 2, Codes(2).codes({4, 4, 4, 1, 2, 5})),
         0,
         {{0, 0, 1}, {1, 0, 2}}},
        {"table code right after a clear stops",
         picture(0, {0, 0, 2, 1}, 2, Codes(2).codes({4, 6, 1, 5})),
         0,
         {}},
        {"first code not a clear",
         picture(0, {0, 0, 4, 1}, 2, Codes(2).codes({2, 6, 5})),
         0,
         {{0, 0, 2}, {2, 0, 2}}},
    };
}

// GoogleTest finds this by argument type and prints the case's name in messages, not a dump of its
// bytes.
void PrintTo(const DecodeCase& test, std::ostream* out) {
    *out << test.name;
}

class GifDecoding : public testing::TestWithParam<DecodeCase> {};

// GoogleTest accepts only letters, digits and underscores in a parameter's name and wants each
// name once in a suite. Two cases that differ only in punctuation would therefore clash.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        // isalnum is undefined for negative values, which a plain char may have, hence the cast.
        if (!std::isalnum(uint8_t(c)))
            c = '_';
    }
    return name;
}

TEST_P(GifDecoding, DrawsExactlyTheImage) {
    const DecodeCase& test = GetParam();
    const Loaded loaded = loadBytes(test.file);
    ASSERT_EQ(loaded.status, -1) << loaded.output;
    // The whole screen is built and compared, so both missing and surplus pixels are found; the
    // first difference stops the test with its column and row.
    std::vector<uint8_t> expected(frameBytes, test.background);
    for (const Pixel& pixel : test.pixels) {
        expected[size_t(pixel.y * 320 + pixel.x)] = uint8_t(pixel.value);
    }
    for (int i = 0; i < frameBytes; ++i) {
        ASSERT_EQ(loaded.memory[size_t(i)], expected[size_t(i)])
            << "pixel (" << i % 320 << ", " << i / 320 << ")";
    }
    EXPECT_TRUE(nothingPastScreen(loaded));
}

INSTANTIATE_TEST_SUITE_P(Cases, GifDecoding, testing::ValuesIn(decodeCases()),
                         caseName<DecodeCase>);

// ---- rejected files ----

struct RejectCase {
    // The message is listed without the line break that the loader prints after it.
    const char* name;
    Bytes file;
    const char* message;
};

// A sound one-pixel picture with its first six bytes replaced, so the signature is the one thing
// that can cause the rejection. `signature` needs at least six characters.
Bytes withSignature(const char* signature) {
    Bytes file = picture(0, {0, 0, 1, 1}, 2, literals(2, {1}));
    std::copy(signature, signature + 6, file.begin());
    return file;
}

Bytes withLocalMap() {
    Bytes file = picture(0, {0, 0, 1, 1}, 2, literals(2, {1}));
    // Offset 9 within the image is the flags byte, where 0x80 announces a local colour map.
    file[header(0).size() + 9] |= 0x80;
    return file;
}

Bytes withTrailerFirst() {
    Bytes file = header(0);
    // An extension with no data, then the trailer where another block should begin.
    append(file, {0x21, 1, 0, ';'});
    return file;
}

// Some files stop early: a bare header is enough for the reserved byte, because that check comes
// before any image is looked for.
std::vector<RejectCase> rejectCases() {
    return {
        {"GIF89a", withSignature("GIF89a"), "Not a GIF87a file."},
        {"lower case signature", withSignature("gif87a"), "Not a GIF87a file."},
        {"shorter than a signature", {'G', 'I', 'F'}, "Not a GIF87a file."},
        {"reserved byte set", header(0, 8, true, 1), "Bad screen descriptor."},
        {"trailer before the image", withTrailerFirst(), "Unknown extension type."},
        {"local colour map", withLocalMap(), "Can't handle local colormaps."},
    };
}

void PrintTo(const RejectCase& test, std::ostream* out) {
    *out << test.name;
}

class GifRejection : public testing::TestWithParam<RejectCase> {};

TEST_P(GifRejection, PrintsItsMessageAndFails) {
    const Loaded loaded = loadBytes(GetParam().file);
    // Status 1 means that the load ended the program; a load that returned would leave -1.
    EXPECT_EQ(loaded.status, 1);
    EXPECT_EQ(loaded.output, std::string(GetParam().message) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, GifRejection, testing::ValuesIn(rejectCases()),
                         caseName<RejectCase>);

TEST(GifLoader, MissingFileIsRejectedAndNotCreated) {
    const std::string path = testFolder("gif-missing") + "/absent.gif";
    const Loaded loaded = loadPath(path);
    EXPECT_EQ(loaded.status, 1);
    EXPECT_EQ(loaded.output, "Not a GIF87a file.\n");
    // Opening for reading must not leave an empty file behind under the wrong name.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- names, colours ----

TEST(GifLoader, NameWithoutDotGetsGifExtension) {
    const std::string folder = testFolder("gif-name");
    const Bytes file = picture(0, {0, 0, 1, 1}, 2, literals(2, {3}));
    writeTextFile(folder + "/title.gif", std::string(file.begin(), file.end()));
    // The relative path keeps dots in the names of parent folders out of the way. The check below
    // fails if the test runs from a place that needs "../", since that would put a dot in the name
    // after all.
    const std::string relative = std::filesystem::relative(folder).string() + "/title";
    ASSERT_EQ(relative.find('.'), std::string::npos);
    const Loaded loaded = loadPath(relative);
    EXPECT_EQ(loaded.status, -1) << loaded.output;
    EXPECT_EQ(loaded.memory[0], 3);
}

TEST(GifLoader, EmptyNameAsksAndEmptyAnswerEndsQuietly) {
    // The script answers the question for a name with Enter alone. Status 0 shows that the program
    // ended, as opposed to the call returning with -1.
    const Loaded loaded = loadPath("", "wait 0.1\nkey Enter\nwait 1\n");
    EXPECT_EQ(loaded.status, 0);
    EXPECT_EQ(loaded.output, "");
}

TEST(GifLoader, ColourMapBytesDividedByFourOthersKept) {
    Bytes file = header(0, 2);
    const Bytes map = {0, 3, 4, 255, 128, 7, 8, 11, 12, 250, 251, 252};
    // The map begins at offset 13, after six bytes of signature and seven of screen descriptor.
    // Two bits give four entries, the 12 bytes replaced here.
    std::copy(map.begin(), map.end(), file.begin() + 13);
    append(file, image({0, 0, 1, 1}, 2, literals(2, {1}).subBlocks()));
    const Loaded loaded = loadBytes(file);
    ASSERT_EQ(loaded.status, -1);
    // The division drops the remainder: 3 gives 0, 7 gives 1, and 252 and 255 both give 63.
    const std::array<uint8_t, 12> registers = {0, 0, 1, 63, 32, 1, 2, 2, 3, 62, 62, 63};
    EXPECT_TRUE(std::equal(registers.begin(), registers.end(), loaded.dac.begin()));
    // Colours 4 to 255 are not in the map and must still hold what the mode gave them.
    EXPECT_TRUE(
        std::equal(loaded.dac.begin() + 12, loaded.dac.end(), loaded.dacBefore.begin() + 12));
}

TEST(GifLoader, NoGlobalMapKeepsTheRegisters) {
    // With no map in the header, the image separator follows the reserved byte directly.
    Bytes file = header(0, 8, false);
    append(file, image({0, 0, 1, 1}, 2, literals(2, {1}).subBlocks()));
    const Loaded loaded = loadBytes(file);
    ASSERT_EQ(loaded.status, -1);
    EXPECT_EQ(loaded.dac, loaded.dacBefore);
}

// ---- truncated files ----

// The decoding rules written out one by one, apart from the loader's code, on a file that
// reads zeros past its end: every sub-block is read at its declared length. Where the rules
// leave the choice open this takes the loader's: data that run out end as an end code, a
// clear code may follow a clear code, and a pass with no row in the image is skipped. For
// files with an image after any extensions and a minimum code size up to 11.
struct ZeroPaddedReader {
    const Bytes& file;
    size_t at = 0;
    // The position moves on even past the end, so skips and reads behave as if the file continued
    // with zeros.
    int byte() { return at < file.size() ? file[at++] : (++at, 0); }
    int word() {
        // The low byte is read in a statement of its own, because the order of two calls within
        // one expression is not fixed. The cast makes 0xFFFE into -2.
        const int low = byte();
        return int16_t(low | byte() << 8);
    }
};

Bytes referencePicture(const Bytes& file) {
    ZeroPaddedReader in{file};
    // Starts at the flags, after the signature and the screen's width and height; the signature is
    // not checked here.
    in.at = 10;
    const int flags = in.byte();
    const int background = in.byte();
    in.byte();
    if (flags & 0x80)
        in.at += size_t(3) << ((flags & 7) + 1);
    // The read that ends this loop has already taken the image separator, so the descriptor's
    // words come next. In a cut file the zeros past the end finish the inner loop as a terminator
    // would.
    while (in.byte() == 0x21) {
        in.byte();
        while (const int length = in.byte())
            in.at += size_t(length);
    }
    const int left = in.word(), top = in.word(), width = in.word(), height = in.word();
    const bool interlaced = (in.byte() & 0x40) != 0;
    const int m = in.byte();
    Bytes screen(frameBytes, uint8_t(background));

    std::array<int, 256> block{};
    // A position above the length means the block is used up, so the first call fetches a
    // sub-block. Data are stored from index 1.
    int blockLength = 0, blockPosition = 1;
    bool dataEnded = false;
    auto dataByte = [&] {
        if (!dataEnded && blockLength < blockPosition) {
            // The sub-block is read whole before any of it is used, with zeros for bytes past the
            // file's end. A length of 0 sets dataEnded for good, and nothing more is read from the
            // file.
            blockLength = in.byte();
            for (int i = 1; i <= blockLength; ++i)
                block[size_t(i)] = in.byte();
            blockPosition = 1;
            dataEnded = blockLength == 0;
        }
        return dataEnded ? 0 : block[size_t(blockPosition++)];
    };
    const int clearCode = 1 << m, endCode = clearCode + 1, firstFreeCode = clearCode + 2;
    int nextFreeCode = firstFreeCode, codeWidth = m + 1;
    int currentByte = 0, bitsLeft = 0;
    // Takes the unused high bits of the current byte, then adds whole bytes above them until the
    // code is complete. With 3-bit codes the third one finds 2 bits left, takes a new byte shifted
    // up by 2 and leaves 7 bits of it for the next.
    auto readCode = [&] {
        if (bitsLeft == 0) {
            currentByte = dataByte();
            bitsLeft = 8;
        }
        int bits = currentByte >> (8 - bitsLeft);
        while (bitsLeft < codeWidth) {
            currentByte = dataByte();
            bits |= currentByte << bitsLeft;
            bitsLeft += 8;
        }
        bitsLeft -= codeWidth;
        // If the data ran out while a code was being gathered, its bits are dropped and it counts
        // as the end code.
        return dataEnded ? endCode : bits & ((1 << codeWidth) - 1);
    };

    int column = left, row = top, pass = 0, rowStep = 8;
    bool pictureDone = false;
    auto advanceRow = [&] {
        // For a sequential image only passing row 199 finishes the picture; the image's height
        // plays no part.
        if (!interlaced) {
            ++row;
            pictureDone = row > 199;
        } else {
            row += rowStep;
            // Moves past each pass that has no row in the image. With three rows, row 0 is
            // followed by 8, which is outside; pass 1 would start at 4, also outside; pass 2
            // starts at 2 and pass 3 at 1, giving the order 0, 2, 1.
            while (row >= top + height && pass < 4) {
                if (++pass < 4) {
                    row = top + interlacePasses[size_t(pass)].first;
                    rowStep = interlacePasses[size_t(pass)].second;
                }
            }
            // Running below the screen ends the picture in the last pass only, since the passes
            // before it still leave visible rows to come.
            pictureDone = pass == 4 || (pass == 3 && row > 199);
        }
        column = left;
    };
    // A pixel off the screen is not stored but still moves the column on, so the pixels after it
    // keep their places.
    auto draw = [&](int value) {
        if (column >= 0 && column < 320 && row >= 0 && row < 200)
            screen[size_t(row * 320 + column)] = uint8_t(value);
        if (++column == left + width)
            advanceRow();
    };

    // A table entry is the string of an earlier code, its prefix, with one more pixel, its suffix.
    std::array<int, 4096> prefix{}, suffix{};
    std::vector<int> stack;
    int code = 0, oldCode = 0, firstChar = 0;
    do {
        code = readCode();
        if (code == clearCode) {
            // Going back to the first free code is enough to forget the table: older entries stay
            // in the arrays, but no accepted code can reach them before they are written again.
            while (code == clearCode) {
                nextFreeCode = firstFreeCode;
                codeWidth = m + 1;
                code = readCode();
            }
            // Right after a clear only a literal can be drawn; both the end code and any table
            // code stop the picture here.
            if (code >= endCode)
                break;
            oldCode = firstChar = code;
            draw(code);
            // In a do-while loop this goes to the test at the bottom, so a picture finished by
            // this one pixel still ends.
            continue;
        }
        if (code == endCode || code > nextFreeCode)
            break;
        int current = code;
        stack.clear();
        // The entry is not in the table yet, but it can only be the previous string followed by
        // that string's first pixel. That pixel is pushed first and so drawn last.
        if (code == nextFreeCode) {
            current = oldCode;
            stack.push_back(firstChar);
        }
        // Walks from the last pixel of the string to the first. Each prefix is a lower code than
        // its entry, so the walk comes down to a literal.
        while (current >= firstFreeCode) {
            stack.push_back(suffix[size_t(current)]);
            current = prefix[size_t(current)];
        }
        firstChar = current;
        draw(firstChar);
        for (auto value = stack.rbegin(); value != stack.rend(); ++value)
            draw(*value);
        // The new entry is the previous string plus the first pixel of this one. Once 4096 entries
        // exist, the table and the width stay as they are until a clear.
        if (nextFreeCode < 4096) {
            prefix[size_t(nextFreeCode)] = oldCode;
            suffix[size_t(nextFreeCode)] = firstChar;
            if (++nextFreeCode > (1 << codeWidth) - 1 && codeWidth < 12)
                ++codeWidth;
        }
        oldCode = code;
    } while (!pictureDone);
    return screen;
}

// Compares only as many bytes as `picture` holds; what lies after the visible screen is tested by
// nothingPastScreen.
bool sameScreen(const std::array<uint8_t, 65536>& memory, const Bytes& picture) {
    return std::equal(picture.begin(), picture.end(), memory.begin());
}

// A row of pixel 1, its data in sub-blocks of 8 bytes, cut 6 bytes into the second: the two
// missing bytes read as zeros and decode as more pixels, of value 0.
TEST(GifLoader, SubBlockCutShortIsDecodedAtItsDeclaredLength) {
    Codes codes(2);
    codes.clear();
    for (int i = 0; i < 40; ++i)
        codes.code(1);
    Bytes file = header(5);
    // The image's first 11 bytes come before its data, so this is the length byte of the first
    // sub-block and dataAt + 9 that of the second.
    const size_t dataAt = file.size() + 11;
    append(file, image({0, 0, 200, 1}, 2, codes.end().subBlocks(8)));
    ASSERT_EQ(file.at(dataAt), 8);
    ASSERT_EQ(file.at(dataAt + 9), 8);
    // Keeps the first sub-block with its length byte, the second's length byte and 6 of the 8
    // bytes it declares.
    file.resize(dataAt + 9 + 1 + 6);
    const Loaded cut = loadBytes(file);
    ASSERT_EQ(cut.status, -1);
    EXPECT_TRUE(sameScreen(cut.memory, referencePicture(file)));
    // The background is 5 and the data hold only 1s, so a 0 can come from nothing but the missing
    // bytes.
    const auto zeros = std::count(cut.memory.begin(), cut.memory.begin() + 200, 0);
    EXPECT_GE(zeros, 2) << "the missing bytes drew nothing";
    EXPECT_EQ(cut.memory[0], 1);
    // The data end long before the row is full, so its last pixel keeps the background.
    EXPECT_EQ(cut.memory[199], 5);
}

// An interlaced image on background 5 after a comment, its data in sub-blocks of 7 bytes.
struct CommentedPicture {
    Bytes file;
    size_t separatorAt;  // where the image descriptor begins
};

CommentedPicture commentedPicture() {
    Bytes file = header(5, 2);
    append(file, {0x21, 0xFE, 2, 'h', 'i', 0});
    // Comes to 31: 13 bytes of header fields, 12 of colour map and 6 of comment.
    const size_t separatorAt = file.size();
    Codes codes(2);
    codes.clear();
    // Sixty pixels fill the 6 by 10 image exactly, and all four values occur.
    for (int i = 0; i < 60; ++i)
        codes.code(i % 4);
    append(file, image({3, 2, 6, 10, true}, 2, codes.end().subBlocks(7)));
    file.push_back(';');
    return {file, separatorAt};
}

// A file cut anywhere ends in a rejection (within the signature, or before the image
// descriptor, where the missing separator reads as 0) or draws what the rules give for it.
TEST(GifLoader, FileCutAtEveryOffset) {
    const auto [file, separatorAt] = commentedPicture();
    const Loaded whole = loadBytes(file);
    ASSERT_EQ(whole.status, -1);
    // Loader and rules must agree on the whole file first; otherwise a difference at some cut
    // would say little about cutting.
    ASSERT_TRUE(sameScreen(whole.memory, referencePicture(file)));
    for (size_t length = 0; length <= file.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        const Bytes cutFile(file.begin(), file.begin() + long(length));
        const Loaded cut = loadBytes(cutFile);
        if (length < 6) {
            EXPECT_EQ(cut.output, "Not a GIF87a file.\n");
            // A cut at separatorAt itself still lacks the separator, because the file then ends
            // just before that byte.
            EXPECT_EQ(cut.status, 1);
        } else if (length <= separatorAt) {
            EXPECT_EQ(cut.output, "Unknown extension type.\n");
            EXPECT_EQ(cut.status, 1);
        } else {
            ASSERT_EQ(cut.status, -1);
            EXPECT_TRUE(sameScreen(cut.memory, referencePicture(cutFile)));
        }
        EXPECT_TRUE(nothingPastScreen(cut));
    }
}

// ---- the decoder on bytes in memory ----

// Hands out `bytes` in pieces of at most `pieceSize`, counting what it has handed out.
struct PieceFeed {
    // A view only: the bytes must outlive the feed and the source that reads from it.
    std::span<const uint8_t> bytes;
    size_t pieceSize = 1;
    size_t handedOut = 0;
};

// The refill callback of a ByteSource, with the PieceFeed as its context. Once all bytes are out
// it returns an empty piece, which marks the end of the data.
std::span<const uint8_t> nextPiece(void* context) {
    PieceFeed& feed = *static_cast<PieceFeed*>(context);
    const size_t size = std::min(feed.pieceSize, feed.bytes.size() - feed.handedOut);
    const std::span<const uint8_t> piece = feed.bytes.subspan(feed.handedOut, size);
    feed.handedOut += size;
    return piece;
}

Bytes fileBytes(const std::string& path) {
    const std::string text = readTextFile(path);
    return Bytes(text.begin(), text.end());
}

// The file is read in pieces of 64 KiB, so in a smaller picture no piece ends inside a field
// or a sub-block: from memory every piece size must draw what the file draws.
TEST(GifDecoderFromMemory, PiecesOfAnySizeDrawAsTheFileDoes) {
    const std::vector<std::pair<const char*, Bytes>> pictures = {
        {"title", fileBytes(std::string(SKYWARD_DATA_DIR) + "/title.gif")},
        {"random interlaced", encodeGif(randomPicture(11), true)},
        {"comment and short sub-blocks", commentedPicture().file},
    };
    for (const auto& [name, bytes] : pictures) {
        SCOPED_TRACE(name);
        const Loaded fromFile = loadBytes(bytes);
        ASSERT_EQ(fromFile.status, -1) << fromFile.output;
        // Here 0 stands for the source that holds everything at once. Pieces of 1 byte split every
        // field and sub-block; the other sizes put the breaks at varying places.
        for (const size_t pieceSize : {0, 1, 2, 3, 7, 255, 256, 4097, 65536}) {
            SCOPED_TRACE(pieceSize == 0 ? "all in memory"
                                        : "pieces of " + std::to_string(pieceSize));
            // Each run gets a fresh machine, so an earlier picture cannot hide pixels that were
            // not drawn.
            TestMachine machine;
            Machine& pc = *machine;
            setDisplayMode(pc, Mode320x200x256);
            PieceFeed feed{bytes, pieceSize};
            ByteSource source =
                pieceSize == 0 ? memorySource(bytes) : refillingSource(nextPiece, &feed);
            EXPECT_EQ(decodeGifPicture(pc, source), GifOutcome::Drawn);
            EXPECT_TRUE(pc.vga.memory == fromFile.memory) << "the screen differs from the file's";
            EXPECT_TRUE(pc.vga.dac == fromFile.dac) << "the colours differ from the file's";
        }
    }
}

// Through the file the program ends and takes the screen with it; from memory the decoder
// returns, and the caller's display, screen and colour registers must be untouched.
TEST(GifDecoderFromMemory, RejectionLeavesDisplayScreenAndColoursAsTheyWere) {
    std::vector<RejectCase> cases = rejectCases();
    const auto [file, separatorAt] = commentedPicture();
    // The cut lengths include separatorAt, the longest file that still lacks the image separator.
    for (size_t length = 0; length <= separatorAt; ++length) {
        cases.push_back({"cut before the image descriptor",
                         Bytes(file.begin(), file.begin() + long(length)),
                         length < 6 ? "Not a GIF87a file." : "Unknown extension type."});
    }
    for (const DisplayMode mode : {Mode320x200x256, Mode640x480x16}) {
        for (const RejectCase& test : cases) {
            SCOPED_TRACE(std::string(test.name) + ", " + std::to_string(test.file.size()) +
                         " bytes, mode " + std::to_string(int(mode)));
            TestMachine machine;
            Machine& pc = *machine;
            setDisplayMode(pc, mode);
            Vga& vga = pc.vga;
            // Patterns, not zeros, so that clearing the screen or setting a register would show.
            // The i / 320 term shifts each row against the last, and the other two patterns stay
            // within 4-bit pixels and 6-bit colours.
            for (size_t i = 0; i < vga.memory.size(); ++i)
                vga.memory[i] = uint8_t(i * 7 + i / 320);
            for (size_t i = 0; i < vga.planes.size(); ++i)
                vga.planes[i] = uint8_t(i % 16);
            for (size_t i = 0; i < vga.dac.size(); ++i)
                vga.dac[i] = uint8_t(i * 5 % 64);
            // Copies by value, taken just before decoding and compared with the live display after
            // it.
            const auto memory = vga.memory;
            const auto planes = vga.planes;
            const auto dac = vga.dac;
            ByteSource source = memorySource(test.file);
            EXPECT_EQ(rejectionMessage(decodeGifPicture(pc, source)), test.message);
            EXPECT_EQ(vga.mode, mode);
            EXPECT_TRUE(vga.memory == memory) << "the screen memory changed";
            EXPECT_TRUE(vga.planes == planes) << "the 640x480 screen changed";
            EXPECT_TRUE(vga.dac == dac) << "the colour registers changed";
        }
    }
}

// 1-byte sub-blocks, handed out a byte at a time: the bytes taken show where reading stopped.
struct StopCase {
    const char* name;
    ImagePlace place;
    // Both lists begin with the same codes and so pack into the same bytes up to the last code
    // that must be read.
    Codes lastRead;        // the codes up to and with the last one the decoder must read
    Codes inFile;          // the same, then codes it must never reach
    bool readsTerminator;  // the data run out: their zero-length sub-block is read too
};

TEST(GifDecoderFromMemory, ReadsNothingAfterTheImageData) {
    const StopCase cases[] = {
        {"end code",
         {0, 0, 8, 1},
         Codes(2).codes({4, 1, 2, 3, 5}),
         Codes(2).codes({4, 1, 2, 3, 5, 1, 2, 3}),
         false},
        {"code above nextFreeCode",
         {0, 0, 8, 1},
         Codes(2).codes({4, 1, 2, 3, 10}),
         Codes(2).codes({4, 1, 2, 3, 10, 1, 5}),
         false},
        {"row 199 finished",
         {0, 199, 2, 5},
         Codes(2).codes({4, 1, 2}),
         Codes(2).codes({4, 1, 2, 3, 3, 5}),
         false},
        {"data run out", {0, 0, 8, 1}, Codes(2).codes({4, 1, 2}), Codes(2).codes({4, 1, 2}), true},
    };
    for (const StopCase& test : cases) {
        SCOPED_TRACE(test.name);
        Bytes file = header(0, 2);
        append(file, image(test.place, 2, test.inFile.subBlocks(1)));
        // The data are the last thing in the file at this point, so taking their size off gives
        // the offset where they begin.
        const size_t dataStart = file.size() - test.inFile.subBlocks(1).size();
        // A second image and a trailer give the decoder something to read by mistake; without
        // them, reading on would not change the count.
        append(file, image({0, 0, 2, 1}, 2, literals(2, {3, 3}).subBlocks()));
        file.push_back(';');
        TestMachine machine;
        Machine& pc = *machine;
        PieceFeed feed{file, 1};
        ByteSource source = refillingSource(nextPiece, &feed);
        ASSERT_EQ(decodeGifPicture(pc, source), GifOutcome::Drawn);
        // With 1-byte sub-blocks, each data byte costs two bytes of file. For the end code case,
        // four 3-bit codes and one 4-bit code make 16 bits, two data bytes, so four bytes after
        // dataStart.
        const size_t expected =
            dataStart + test.lastRead.subBlocks(1, false).size() + (test.readsTerminator ? 1 : 0);
        EXPECT_EQ(feed.handedOut, expected);
    }
}

// Cut after any byte, our title picture (sequential, 320x200, 12-bit codes and table
// resets) shows what the rules give for the cut file: the pixels drawn from the bytes present,
// then those of the zeros that fill its last sub-block.
TEST(GifDecoderFromMemory, TitleCutAtEveryByteDrawsWhatTheRulesGive) {
    const IndexedPicture title = titlePicture();
    const Bytes file = encodeGif(title);
    // The flags at offset 10 give the map's size: 0x87 means 3 << 8, or 768 bytes, and puts the
    // separator at 781.
    const size_t separatorAt = 13 + ((file[10] & 0x80) ? 3u << ((file[10] & 7) + 1) : 0);
    ASSERT_EQ(file.at(separatorAt), ',');
    // One machine serves for all cuts. Each drawn result is compared over the whole screen, so
    // pixels left from the cut before would be noticed.
    TestMachine machine;
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    ByteSource wholeSource = memorySource(file);
    ASSERT_EQ(decodeGifPicture(pc, wholeSource), GifOutcome::Drawn);
    ASSERT_TRUE(std::equal(title.pixels.begin(), title.pixels.end(), pc.vga.memory.begin()));
    ASSERT_TRUE(sameScreen(pc.vga.memory, referencePicture(file)));
    // Stops short of the full length, which has just been checked.
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        const Bytes cutFile(file.begin(), file.begin() + long(length));
        ByteSource source = memorySource(cutFile);
        const GifOutcome outcome = decodeGifPicture(pc, source);
        if (length < 6) {
            ASSERT_EQ(outcome, GifOutcome::NotGif87a);
        } else if (length <= separatorAt) {
            ASSERT_EQ(outcome, GifOutcome::UnknownBlock);
        } else {
            ASSERT_EQ(outcome, GifOutcome::Drawn);
            ASSERT_TRUE(sameScreen(pc.vga.memory, referencePicture(cutFile)));
            ASSERT_TRUE(std::all_of(pc.vga.memory.begin() + frameBytes, pc.vga.memory.end(),
                                    [](uint8_t byte) { return byte == 0; }));
        }
    }
}

}  // namespace
