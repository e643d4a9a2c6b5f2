// gif_encoder.cpp -- the GIF87a writer and its LZW coder
#include "tools/gif_encoder.h"

#include <string_view>

namespace {

// Turns a picture of palette indexes into the bytes of a GIF87a file. encodeGif lays down the
// header and colour map, then hands the pixels, reordered first if interlaced, to compress, which
// finds the LZW strings and sends their codes through CodeWriter at the width CodeWidth holds. A
// code is written first and counted afterwards, because counting it may widen the next one.
constexpr int minimumCodeSize = 8;
constexpr int clearCode = 1 << minimumCodeSize;
constexpr int endCode = clearCode + 1;
constexpr int firstFreeCode = clearCode + 2;
constexpr int tableSize = 4096;
constexpr int maxCodeWidth = 12;
constexpr int subBlockBytes = 255;
constexpr uint8_t globalMapWith256Colours = 0xF7;  // map present, 8 bits of colour, 256 entries
constexpr uint8_t interlacedFlag = 0x40;

// Codes packed least-significant bit first into sub-blocks of up to 255 bytes.
struct CodeWriter {
    std::vector<uint8_t>& out;
    std::vector<uint8_t> block;
    uint32_t bits = 0;
    int bitCount = 0;

    // At most 7 bits wait between calls, so a 12-bit code makes 19 and fits in 32. Clear code 256
    // at width 9 emits 0x00 and leaves a 1 bit; code 5 then gives 11, emits 0x0B and leaves 2
    // bits.
    void write(int code, int width) {
        bits |= uint32_t(code) << bitCount;
        bitCount += width;
        while (bitCount >= 8) {
            pushByte(uint8_t(bits));
            bits >>= 8;
            bitCount -= 8;
        }
    }
    void pushByte(uint8_t byte) {
        block.push_back(byte);
        if (block.size() == subBlockBytes)
            flushBlock();
    }
    void flushBlock() {
        // A zero length byte would end the image data early.
        if (block.empty())
            return;
        out.push_back(uint8_t(block.size()));
        out.insert(out.end(), block.begin(), block.end());
        block.clear();
    }
    void finish() {
        // The last partial byte goes out padded with zero bits, before the empty block that ends
        // the data.
        if (bitCount > 0)
            pushByte(uint8_t(bits));
        bitCount = 0;
        flushBlock();
        out.push_back(0);
    }
};

// The code width follows the table the decoder builds: it adds one entry for every code
// after the first one following a clear, and widens once the next entry needs another bit.
struct CodeWidth {
    int width = minimumCodeSize + 1;
    int decoderNext = firstFreeCode;
    bool firstAfterClear = true;

    void reset() {
        width = minimumCodeSize + 1;
        decoderNext = firstFreeCode;
        firstAfterClear = true;
    }
    void codeWritten() {
        if (firstAfterClear) {
            firstAfterClear = false;
            return;
        }
        if (decoderNext < tableSize)
            ++decoderNext;
        // When decoderNext reaches 512, 9 bits end at 511, so the next code takes 10. At 12 bits
        // the width stays.
        if (decoderNext > (1 << width) - 1 && width < maxCodeWidth)
            ++width;
    }
};

void compress(std::vector<uint8_t>& out, const std::vector<uint8_t>& indexes) {
    CodeWriter writer{out, {}};
    CodeWidth width;
    // child[code * 256 + pixel]: the code of the string `code` followed by `pixel`, 0 if none.
    std::vector<uint16_t> child(size_t(tableSize) * 256, 0);
    int nextCode = firstFreeCode;
    writer.write(clearCode, width.width);
    int current = indexes.empty() ? -1 : indexes[0];
    for (size_t i = 1; i < indexes.size(); ++i) {
        const int pixel = indexes[i];
        // 0 can mean "none" because stored codes start at 258.
        uint16_t& next = child[size_t(current) * 256 + size_t(pixel)];
        if (next != 0) {
            current = next;
            continue;
        }
        writer.write(current, width.width);
        width.codeWritten();
        next = uint16_t(nextCode++);
        current = pixel;
        // Code 4095 has just been assigned, so both sides start over. The clear code still goes
        // out at the old width, and current, not yet written, becomes the first code of the new
        // table.
        if (nextCode == tableSize) {
            writer.write(clearCode, width.width);
            width.reset();
            std::fill(child.begin(), child.end(), 0);
            nextCode = firstFreeCode;
        }
    }
    // The string still being matched has not been written; an empty picture has none and gets only
    // the clear and end codes.
    if (current >= 0) {
        writer.write(current, width.width);
        width.codeWritten();
    }
    writer.write(endCode, width.width);
    writer.finish();
}

// Low byte first: 320 becomes 0x40, 0x01.
void putWord(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

std::vector<uint8_t> interlacedRows(const IndexedPicture& picture) {
    // First row and step of each pass. A height of 10 gives rows 0 8, 4, 2 6, 1 3 5 7 9, each
    // once.
    static constexpr int passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    std::vector<uint8_t> rows;
    rows.reserve(picture.pixels.size());
    for (const auto& pass : passes) {
        for (int row = pass[0]; row < picture.height; row += pass[1]) {
            const auto start = picture.pixels.begin() + row * picture.width;
            rows.insert(rows.end(), start, start + picture.width);
        }
    }
    return rows;
}

}  // namespace

std::vector<uint8_t> encodeGif(const IndexedPicture& picture, bool interlaced) {
    constexpr std::string_view signature = "GIF87a";
    std::vector<uint8_t> out(signature.begin(), signature.end());
    putWord(out, picture.width);
    putWord(out, picture.height);
    out.push_back(globalMapWith256Colours);
    out.push_back(0);  // background index
    out.push_back(0);  // reserved
    out.insert(out.end(), picture.colours.begin(), picture.colours.end());
    out.push_back(',');
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, picture.width);
    putWord(out, picture.height);
    out.push_back(interlaced ? interlacedFlag : 0);
    out.push_back(minimumCodeSize);
    compress(out, interlaced ? interlacedRows(picture) : picture.pixels);
    out.push_back(';');
    return out;
}
