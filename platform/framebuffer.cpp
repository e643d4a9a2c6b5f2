// framebuffer.cpp -- clear, pixel, boxes, sprite and whole-buffer copy
#include "platform/framebuffer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int lastColumn = screenWidth - 1;
constexpr int lastRow = screenHeight - 1;

uint16_t readWord(const uint8_t* bytes) {
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

// A rectangle after normalising and clipping, with the edges that clipping cut away.
struct ClippedBox {
    bool visible = false;
    int left = 0, right = 0, top = 0, bottom = 0;
    bool topCut = false, bottomCut = false, leftCut = false, rightCut = false;
};

ClippedBox clipBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    ClippedBox box;
    box.top = std::min(y1, y2);
    box.bottom = std::max(y1, y2);
    if (box.top > lastRow || box.bottom < 0)
        return box;
    if (box.top < 0) {
        box.top = 0;
        box.topCut = true;
    }
    if (box.bottom > lastRow) {
        box.bottom = lastRow;
        box.bottomCut = true;
    }
    box.left = std::min(x1, x2);
    box.right = std::max(x1, x2);
    if (box.left > lastColumn || box.right < 0)
        return box;
    if (box.left < 0) {
        box.left = 0;
        box.leftCut = true;
    }
    if (box.right > lastColumn) {
        box.right = lastColumn;
        box.rightCut = true;
    }
    box.visible = true;
    return box;
}

// Below this length a run is cheaper as word stores than as a call to memset.
constexpr size_t shortRun = 64;

// A horizontal run of `count` bytes of the colour whose byte `pattern` repeats: whole 8-byte
// words, the last one ending on the run's last byte (it may overlap the one before); runs
// shorter than a word take two 4-byte words or single bytes.
inline void fillRun(uint8_t* out, size_t count, uint64_t pattern) {
    if (count >= shortRun) {
        std::memset(out, uint8_t(pattern), count);
    } else if (count >= 8) {
        uint8_t* const last = out + count - 8;
        for (; out < last; out += 8)
            std::memcpy(out, &pattern, 8);
        std::memcpy(last, &pattern, 8);
    } else if (count >= 4) {
        std::memcpy(out, &pattern, 4);
        std::memcpy(out + count - 4, &pattern, 4);
    } else {
        for (size_t at = 0; at < count; ++at)
            out[at] = uint8_t(pattern);
    }
}

uint64_t repeated(uint8_t colour) {
    return colour * 0x0101010101010101ull;
}

void fillRow(uint8_t* buffer, int row, int left, int right, uint8_t colour) {
    fillRun(buffer + row * screenWidth + left, size_t(right - left + 1), repeated(colour));
}

void fillColumn(uint8_t* buffer, int column, int top, int bottom, uint8_t colour) {
    for (int row = top; row <= bottom; ++row)
        buffer[row * screenWidth + column] = colour;
}

}  // namespace

uint16_t spriteWidth(SpriteRecord sprite) {
    return readWord(sprite.bytes) / 8;
}

uint16_t spriteHeight(SpriteRecord sprite) {
    return readWord(sprite.bytes + 2);
}

void copyBuffer(uint8_t* destination, const uint8_t* source) {
    std::memcpy(destination, source, frameBytes);
}

void clearBuffer(uint8_t* buffer, int16_t colour) {
    std::memset(buffer, uint8_t(colour), frameBytes);
}

void putSprite(uint8_t* buffer, int16_t x, int16_t y, SpriteRecord sprite) {
    const int width = spriteWidth(sprite);
    const int height = spriteHeight(sprite);
    const uint8_t* rowPixels = sprite.bytes + spriteHeaderBytes;
    long destination = long(y) * screenWidth + x;
    for (int row = 0; row < height; ++row, rowPixels += width, destination += screenWidth) {
        // The copy stays linear; only the bytes that would leave the buffer are dropped.
        const long first = std::max(destination, 0L);
        const long end = std::min(destination + width, long(frameBytes));
        if (first < end) {
            std::memcpy(buffer + first, rowPixels + (first - destination), size_t(end - first));
        }
    }
}

void fillBox(uint8_t* buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    const ClippedBox box = clipBox(x1, y1, x2, y2);
    if (!box.visible)
        return;
    if (box.left == 0 && box.right == lastColumn) {
        // Whole rows follow each other in memory: one block for all of them.
        std::memset(buffer + box.top * screenWidth, uint8_t(colour),
                    size_t(box.bottom - box.top + 1) * screenWidth);
        return;
    }
    const size_t count = size_t(box.right - box.left + 1);
    const uint64_t pattern = repeated(uint8_t(colour));
    uint8_t* out = buffer + box.top * screenWidth + box.left;
    for (int row = box.top; row <= box.bottom; ++row, out += screenWidth) {
        fillRun(out, count, pattern);
    }
}

void drawBox(uint8_t* buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    ClippedBox box = clipBox(x1, y1, x2, y2);
    if (!box.visible)
        return;
    if (box.top == box.bottom)
        box.leftCut = box.rightCut = true;
    const uint8_t value = uint8_t(colour);
    if (!box.topCut)
        fillRow(buffer, box.top, box.left, box.right, value);
    if (!box.rightCut)
        fillColumn(buffer, box.right, box.top, box.bottom - 1, value);
    if (!box.leftCut)
        fillColumn(buffer, box.left, box.top, box.bottom - 1, value);
    if (!box.bottomCut)
        fillRow(buffer, box.bottom, box.left, box.right, value);
}
