// gif_decoder.cpp -- GIF87a header, blocks, colour map and the LZW decoder drawing into the screen
#include "loaders/gif_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/framebuffer.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

constexpr std::string_view gifSignature = "GIF87a";

constexpr uint8_t imageSeparator = 0x2C;
constexpr uint8_t extensionIntroducer = 0x21;
constexpr uint8_t globalMapFlag = 0x80;
constexpr uint8_t bitsPerPixelMask = 0x07;
constexpr uint8_t localMapFlag = 0x80;
constexpr uint8_t interlacedFlag = 0x40;

constexpr int tableSize = 4096;

constexpr int16_t maxCodeWidth = 12;
// Codes of 12 bits need minimum code sizes up to 11.
constexpr int maxMinimumCodeSize = maxCodeWidth - 1;
constexpr int colourDivisor = 4;  // 8-bit colour map bytes to the registers' 6 bits

struct InterlacePass {
    int16_t firstRow;  // below the image's top
    int16_t rowStep;
};
constexpr std::array<InterlacePass, 4> interlacePasses = {{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
constexpr int16_t passCount = int16_t(interlacePasses.size());

struct ScreenDescriptor {
    int16_t colourCount = 0;
    bool hasGlobalMap = false;
    uint8_t background = 0;
    std::array<uint8_t, 768> colourMap{};
};

struct ImageDescriptor {
    int16_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    uint8_t minimumCodeSize = 0;
};

// The decoder's tables, allocated for the call.
struct GifTables {
    std::array<uint16_t, tableSize> prefixTable{};
    std::array<uint16_t, tableSize> suffixTable{};
    std::array<uint16_t, tableSize> outputStack{};
    std::array<uint16_t, 9> shiftDivisors{};
    std::array<uint32_t, 12> shiftMultipliers{};
    // Data bytes of the current sub-block at positions 1 to blockLength.
    std::array<uint8_t, 256> blockBytes{};
};

// Every other value the decoder keeps for one picture. It lives on the stack of the decoding
// call and no pointer to it leaves that call, so the compiler keeps it in registers: pixel
// stores into the screen cannot touch it.
struct GifDecoder {
    explicit GifDecoder(GifTables& tablesToUse) : tables(tablesToUse) {}
    GifTables& tables;

    uint16_t clearCode = 0, endCode = 0, firstFreeCode = 0, nextFreeCode = 0;
    int16_t initialCodeWidth = 0, codeWidth = 0;
    uint16_t initialCodeMask = 0, codeMask = 0;

    uint16_t currentByte = 0;
    int16_t bitsLeft = 0;
    uint32_t bitBuffer = 0;
    int16_t blockLength = 0, blockPosition = 1;
    // Set once the image data have ended (a zero-length sub-block, also at the end of the input).
    bool dataEnded = false;

    uint16_t code = 0, oldCode = 0, firstChar = 0;
    int16_t stackCount = 0;

    // Columns count in 16 bits as the file's fields do; rows and edges below the image's top
    // are kept wide enough that a tall image never wraps round onto the screen.
    int16_t column = 0, leftEdge = 0, rightEdge = 0;
    int32_t row = 0, bottomEdge = 0, top = 0;
    int32_t rowBase = 0;
    bool rowOnScreen = false;
    // A string that ends at or before this column, starting at column 0 or later, lies on
    // the screen within the current row: it is copied without per-pixel checks.
    int32_t wholeStringEnd = 0;
    bool interlaced = false;
    int16_t interlacePass = 0;
    int16_t rowStep = 0;
    bool pictureDone = false;
};

void fillShiftTables(GifTables& tables) {
    for (int i = 0; i <= 7; ++i)
        tables.shiftDivisors[size_t(8 - i)] = uint16_t(1u << i);
    for (int i = 0; i <= 11; ++i)
        tables.shiftMultipliers[size_t(i)] = 1u << i;
}

bool hasGif87aSignature(ByteSource& source) {
    std::array<char, gifSignature.size()> signature{};
    readInto(source, reinterpret_cast<uint8_t*>(signature.data()), int32_t(signature.size()));
    return std::string_view(signature.data(), signature.size()) == gifSignature;
}

// False for a screen descriptor whose reserved byte is not 0; the colour map is then not read.
bool readScreenDescriptor(ByteSource& source, ScreenDescriptor& screen) {
    readWord(source);  // screen width, not used
    readWord(source);  // screen height, not used
    const uint8_t flags = readByte(source);
    screen.colourCount = int16_t(1 << ((flags & bitsPerPixelMask) + 1));
    screen.hasGlobalMap = (flags & globalMapFlag) != 0;
    screen.background = readByte(source);
    if (readByte(source) != 0)
        return false;
    if (screen.hasGlobalMap)
        readInto(source, screen.colourMap.data(), 3 * screen.colourCount);
    return true;
}

// Skips extension blocks up to the image separator; false at any other block.
bool skipBlocksBeforeImage(ByteSource& source) {
    for (;;) {
        const uint8_t separator = readByte(source);
        if (separator == imageSeparator)
            return true;
        if (separator != extensionIntroducer)
            return false;
        readByte(source);  // function code, not used
        while (const uint8_t length = readByte(source))
            skipBytes(source, length);
    }
}

// False for an image with a local colour map; its minimum code size is then not read.
bool readImageDescriptor(ByteSource& source, ImageDescriptor& image) {
    image.left = readWord(source);
    image.top = readWord(source);
    image.width = readWord(source);
    image.height = readWord(source);
    const uint8_t flags = readByte(source);
    if (flags & localMapFlag)
        return false;
    image.interlaced = (flags & interlacedFlag) != 0;
    image.minimumCodeSize = readByte(source);
    return true;
}

void setUpScreen(Machine& pc, const ScreenDescriptor& screen) {
    setDisplayMode(pc, Mode320x200x256);
    if (screen.hasGlobalMap) {
        outPort(pc, dacReadIndexPort, 0);
        outPort(pc, dacWriteIndexPort, 0);
        for (int i = 0; i < 3 * screen.colourCount; ++i) {
            outPort(pc, dacDataPort, screen.colourMap[size_t(i)] / colourDivisor);
        }
    }
    fillScreenBox(pc, 0, 0, screenWidth - 1, screenHeight - 1, screen.background);
}

inline void startRow(GifDecoder& decoder) {
    decoder.column = decoder.leftEdge;
    decoder.rowOnScreen = decoder.row >= 0 && decoder.row < screenHeight;
    decoder.rowBase = decoder.rowOnScreen ? screenWidth * decoder.row : 0;
    decoder.wholeStringEnd =
        decoder.rowOnScreen ? std::min<int32_t>(screenWidth, decoder.rightEdge) : -1;
}

inline void setUpDecoder(GifDecoder& decoder, const ImageDescriptor& image) {
    decoder.leftEdge = image.left;
    decoder.rightEdge = int16_t(image.left + image.width);
    decoder.top = image.top;
    decoder.bottomEdge = int32_t(image.top) + image.height;
    decoder.interlaced = image.interlaced;
    decoder.interlacePass = 0;
    decoder.rowStep = interlacePasses[0].rowStep;
    const int m = image.minimumCodeSize;
    decoder.clearCode = uint16_t(1 << m);
    decoder.endCode = uint16_t(decoder.clearCode + 1);
    decoder.firstFreeCode = decoder.nextFreeCode = uint16_t(decoder.clearCode + 2);
    decoder.initialCodeWidth = decoder.codeWidth = int16_t(m + 1);
    decoder.initialCodeMask = decoder.codeMask = uint16_t((1 << (m + 1)) - 1);
    decoder.bitsLeft = 0;
    decoder.blockLength = 0;
    decoder.blockPosition = 1;
    decoder.row = image.top;
    startRow(decoder);
}

// Reads the next sub-block's data bytes to positions 1 on of blockBytes; returns its length.
// A sub-block cut short by the end of the input keeps its length, its missing bytes zero.
int16_t readSubBlock(ByteSource& source, GifTables& tables) {
    const uint8_t length = readByte(source);
    readInto(source, tables.blockBytes.data() + 1, length);
    return length;
}

// The next byte of the image data, across sub-blocks. The data end at a zero-length
// sub-block, which is what the end of the input reads as; after that it gives 0.
inline uint8_t nextDataByte(GifDecoder& decoder, ByteSource& source) {
    if (decoder.blockLength < decoder.blockPosition) {
        if (decoder.dataEnded)
            return 0;
        decoder.blockLength = readSubBlock(source, decoder.tables);
        decoder.blockPosition = 1;
        decoder.dataEnded = decoder.blockLength == 0;
        if (decoder.dataEnded)
            return 0;
    }
    return decoder.tables.blockBytes[size_t(decoder.blockPosition++)];
}

// The divisors are powers of two, so the quotient is a shift by the divisor's exponent; a
// hardware divide would cost more than the rest of a code's work.
inline uint32_t divideByPowerOfTwo(uint32_t value, uint16_t divisor) {
    return value >> std::countr_zero(divisor);
}

// Codes are packed least-significant bit first. A code the data end in the middle of, or
// after, reads as the end code.
inline uint16_t readCode(GifDecoder& decoder, ByteSource& source) {
    if (decoder.bitsLeft == 0) {
        decoder.currentByte = nextDataByte(decoder, source);
        decoder.bitsLeft = 8;
    }
    decoder.bitBuffer = divideByPowerOfTwo(decoder.currentByte,
                                           decoder.tables.shiftDivisors[size_t(decoder.bitsLeft)]);
    while (decoder.bitsLeft < decoder.codeWidth) {
        decoder.currentByte = nextDataByte(decoder, source);
        decoder.bitBuffer |=
            decoder.currentByte * decoder.tables.shiftMultipliers[size_t(decoder.bitsLeft)];
        decoder.bitsLeft = int16_t(decoder.bitsLeft + 8);
    }
    decoder.bitsLeft = int16_t(decoder.bitsLeft - decoder.codeWidth);
    if (decoder.dataEnded)
        return decoder.endCode;
    return uint16_t(decoder.bitBuffer & decoder.codeMask);
}

// Rows of an interlaced image come in four passes; a pass with no row inside the image is
// skipped, and the image is finished when its last pass is done or has left the screen.
inline void advanceInterlacedRow(GifDecoder& decoder) {
    decoder.row += decoder.rowStep;
    while (decoder.row >= decoder.bottomEdge && decoder.interlacePass < passCount) {
        ++decoder.interlacePass;
        if (decoder.interlacePass == passCount)
            break;
        const InterlacePass& pass = interlacePasses[size_t(decoder.interlacePass)];
        decoder.row = decoder.top + pass.firstRow;
        decoder.rowStep = pass.rowStep;
    }
    const bool inLastPass = decoder.interlacePass == passCount - 1;
    decoder.pictureDone =
        decoder.interlacePass == passCount || (inLastPass && decoder.row > screenHeight - 1);
}

inline void advanceRow(GifDecoder& decoder) {
    if (decoder.interlaced) {
        advanceInterlacedRow(decoder);
    } else {
        ++decoder.row;
        decoder.pictureDone = decoder.row > screenHeight - 1;
    }
    startRow(decoder);
}

inline void drawPixel(GifDecoder& decoder, uint8_t* screen, uint16_t value) {
    if (decoder.rowOnScreen && uint16_t(decoder.column) < screenWidth) {
        screen[decoder.rowBase + decoder.column] = uint8_t(value);
    }
    decoder.column = int16_t(decoder.column + 1);
    if (decoder.column == decoder.rightEdge)
        advanceRow(decoder);
}

// Draws firstChar, then the stacked values from the last pushed to the first. A string that
// stays inside the current row on the screen is copied in one go.
inline void drawString(GifDecoder& decoder, uint8_t* screen) {
    const int stackCount = decoder.stackCount;
    const int count = stackCount + 1;
    const int column = decoder.column;
    if (column >= 0 && column + count <= decoder.wholeStringEnd) {
        uint8_t* out = screen + decoder.rowBase + column;
        const uint16_t* outputStack = decoder.tables.outputStack.data();
        out[0] = uint8_t(decoder.firstChar);
        for (int i = 1; i < count; ++i)
            out[i] = uint8_t(outputStack[stackCount - i]);
        decoder.column = int16_t(column + count);
        decoder.stackCount = 0;
        if (decoder.column == decoder.rightEdge)
            advanceRow(decoder);
        return;
    }
    drawPixel(decoder, screen, decoder.firstChar);
    while (decoder.stackCount > 0) {
        drawPixel(decoder, screen, decoder.tables.outputStack[size_t(--decoder.stackCount)]);
    }
}

inline void resetTable(GifDecoder& decoder) {
    decoder.nextFreeCode = decoder.firstFreeCode;
    decoder.codeWidth = decoder.initialCodeWidth;
    decoder.codeMask = decoder.initialCodeMask;
}

inline void addTableEntry(GifDecoder& decoder) {
    if (decoder.nextFreeCode >= tableSize)
        return;
    decoder.tables.prefixTable[decoder.nextFreeCode] = decoder.oldCode;
    decoder.tables.suffixTable[decoder.nextFreeCode] = decoder.firstChar;
    ++decoder.nextFreeCode;
    if (decoder.nextFreeCode > decoder.codeMask && decoder.codeWidth < maxCodeWidth) {
        ++decoder.codeWidth;
        decoder.codeMask = uint16_t(2 * decoder.codeMask + 1);
    }
}

// After a clear code the next code must be a pixel value: further clear codes each clear
// again, the end code ends the image, and any table code cannot be decoded.
inline bool startAfterClear(GifDecoder& decoder, ByteSource& source, uint8_t* screen) {
    do {
        resetTable(decoder);
        decoder.code = readCode(decoder, source);
    } while (decoder.code == decoder.clearCode);
    if (decoder.code >= decoder.endCode)
        return false;
    decoder.oldCode = decoder.firstChar = decoder.code;
    drawPixel(decoder, screen, decoder.code);
    return true;
}

// One table code: its string walked onto outputStack, drawn, and a new entry made of the
// previous string and this one's first pixel. False for a code the table does not hold yet.
inline bool decodeTableCode(GifDecoder& decoder, uint8_t* screen) {
    const uint16_t code = decoder.code;
    if (code > decoder.nextFreeCode)
        return false;
    uint16_t* outputStack = decoder.tables.outputStack.data();
    const uint16_t* prefixTable = decoder.tables.prefixTable.data();
    const uint16_t* suffixTable = decoder.tables.suffixTable.data();
    const uint16_t firstFreeCode = decoder.firstFreeCode;
    uint16_t currentCode = code;
    int stackCount = 0;
    if (code == decoder.nextFreeCode) {
        currentCode = decoder.oldCode;
        outputStack[stackCount++] = decoder.firstChar;
    }
    while (currentCode >= firstFreeCode) {
        outputStack[stackCount++] = suffixTable[currentCode];
        currentCode = prefixTable[currentCode];
    }
    decoder.stackCount = int16_t(stackCount);
    decoder.firstChar = currentCode;
    drawString(decoder, screen);
    addTableEntry(decoder);
    decoder.oldCode = code;
    return true;
}

// Draws the image's pixels as they decode.
void decodeImage(const ImageDescriptor& image, GifTables& tables, ByteSource& source,
                 uint8_t* screen) {
    GifDecoder decoder(tables);
    setUpDecoder(decoder, image);
    do {
        decoder.code = readCode(decoder, source);
        if (decoder.code == decoder.endCode)
            return;
        const bool decoded = decoder.code == decoder.clearCode
                                 ? startAfterClear(decoder, source, screen)
                                 : decodeTableCode(decoder, screen);
        if (!decoded)
            return;
    } while (!decoder.pictureDone);
}

}  // namespace

std::string_view rejectionMessage(GifOutcome outcome) {
    switch (outcome) {
        case GifOutcome::NotGif87a:
            return "Not a GIF87a file.";
        case GifOutcome::BadScreenDescriptor:
            return "Bad screen descriptor.";
        case GifOutcome::UnknownBlock:
            return "Unknown extension type.";
        case GifOutcome::LocalColourMap:
            return "Can't handle local colormaps.";
        case GifOutcome::Drawn:
            break;
    }
    return {};
}

GifOutcome decodeGifPicture(Machine& pc, ByteSource& source) {
    auto tables = std::make_unique<GifTables>();
    fillShiftTables(*tables);
    ScreenDescriptor screen;
    if (!hasGif87aSignature(source))
        return GifOutcome::NotGif87a;
    if (!readScreenDescriptor(source, screen))
        return GifOutcome::BadScreenDescriptor;
    if (!skipBlocksBeforeImage(source))
        return GifOutcome::UnknownBlock;
    ImageDescriptor image;
    if (!readImageDescriptor(source, image))
        return GifOutcome::LocalColourMap;
    setUpScreen(pc, screen);
    if (image.minimumCodeSize <= maxMinimumCodeSize)
        decodeImage(image, *tables, source, screenMemory(pc));
    return GifOutcome::Drawn;
}
