// framebuffer_test.cpp -- clipping, box outlines, sprites and whole-buffer operations
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/framebuffer.h"

namespace {

// Checks the pixel, box, sprite and whole-buffer routines by comparing complete frames with
// pictures worked out separately. A test draws into a GuardedBuffer, describes the wanted picture
// as a pixel rule, a list of rectangles or a sprite's linear offsets, and asks firstDifference for
// the first pixel that disagrees. guardsIntact then covers what the frame comparison can't see,
// the bytes before and after the frame. Both checks rely on the background, ink and guard values
// being different from one another.
constexpr uint8_t background = 0xA5;
constexpr uint8_t ink = 200;
constexpr uint8_t guardByte = 0x5A;
// 4096 bytes are 12.8 rows of 320, so a write up to twelve rows before or after the frame lands in
// a guard.
constexpr int guardBytes = 4096;

// A frame buffer with guard bytes on both sides, so a write outside the 64000 bytes shows.
struct GuardedBuffer {
    std::vector<uint8_t> storage = std::vector<uint8_t>(guardBytes + frameBytes + guardBytes);
    // The member initializer has already sized the storage here. The guard value goes over the
    // whole of it first and the background over the middle second; the other way round the frame
    // would be lost.
    GuardedBuffer() {
        std::fill(storage.begin(), storage.end(), guardByte);
        std::fill_n(frame(), frameBytes, background);
    }
    uint8_t* frame() { return storage.data() + guardBytes; }
    // No range check: x must be 0 to 319 and y 0 to 199. An x of 320 would quietly read column 0
    // of the next row.
    uint8_t at(int x, int y) { return frame()[y * screenWidth + x]; }
    bool guardsIntact() const {
        auto isGuard = [](uint8_t byte) { return byte == guardByte; };
        return std::all_of(storage.begin(), storage.begin() + guardBytes, isGuard) &&
               std::all_of(storage.end() - guardBytes, storage.end(), isGuard);
    }
};

using PixelRule = std::function<bool(int x, int y)>;

// The rule is asked only about pixels on the screen, so it may describe a shape that reaches
// beyond the edges and the clipping comes about by itself.
std::vector<uint8_t> expectedFrame(const PixelRule& isSet) {
    std::vector<uint8_t> frame(frameBytes, background);
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            if (isSet(x, y))
                frame[size_t(y * screenWidth + x)] = ink;
        }
    }
    return frame;
}

// Where the two frames differ, as "(x, y)" of the first difference; empty when equal.
std::string firstDifference(GuardedBuffer& buffer, const std::vector<uint8_t>& expected) {
    // The length comes from the expected frame alone, so that must not be longer than the buffer's
    // 64000 bytes.
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), buffer.frame());
    if (mismatch.first == expected.end())
        return {};
    // The offset is turned back into a pixel: 13130 gives column 13130 % 320 = 10 and row 13130 /
    // 320 = 41.
    const long offset = mismatch.first - expected.begin();
    return "(" + std::to_string(offset % screenWidth) + ", " +
           std::to_string(offset / screenWidth) + ") is " + std::to_string(*mismatch.second) +
           ", expected " + std::to_string(*mismatch.first);
}

struct Rect {
    int left, top, right, bottom;
};

// All four bounds are inclusive, so {7, 7, 7, 7} is one pixel. An empty list matches nothing and
// stands for an untouched frame. The lambda keeps its own copy of the list because it outlives the
// parameter.
PixelRule inAny(std::vector<Rect> rects) {
    return [rects](int x, int y) {
        return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
            return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
        });
    };
}

// Reference rules worked out on the unclipped rectangle, pixel by pixel.
struct Corners {
    int16_t x1, y1, x2, y2;
};

// Puts the corners in order but leaves them off the screen if they were there: corners 5, 5 and 4,
// 8 give left 4, right 5, top 5, bottom 8. onOutline needs the true bottom to tell an edge on row
// 199 from one beyond it.
struct Unclipped {
    int left, right, top, bottom;
    explicit Unclipped(const Corners& c)
        : left(std::min(c.x1, c.x2)),
          right(std::max(c.x1, c.x2)),
          top(std::min(c.y1, c.y2)),
          bottom(std::max(c.y1, c.y2)) {}
};

bool insideBox(const Unclipped& box, int x, int y) {
    return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

// The outline as seen through the screen, except that the side edges stop one row above the
// bottom edge: when the bottom edge is off the screen, row 199 only has the top edge if any.
bool onOutline(const Unclipped& box, int x, int y) {
    if (!insideBox(box, x, y))
        return false;
    const bool onEdge = x == box.left || x == box.right || y == box.top || y == box.bottom;
    // For rows 190 to 250, the side pixels on row 199 are left out, so the sides end at 198. For
    // rows 199 to 250, row 199 is the top edge and stays whole. A bottom of exactly 199 isn't
    // clipped and is drawn in full.
    const bool sideBelowClippedBottom =
        box.bottom > screenHeight - 1 && y == screenHeight - 1 && y != box.top;
    return onEdge && !sideBelowClippedBottom;
}

TEST(PutPixel, WritesOnlyOnTheScreen) {
    struct Case {
        int16_t x, y;
        bool written;
    };
    // Some of these would still hit the buffer if only the offset were tested: (320, 0) is offset
    // 320, the pixel (0, 1), and (-1, 5) is offset 1599, the pixel (319, 4). The guards can't show
    // that, but the comparison of the whole frame does.
    const Case cases[] = {{319, 199, true}, {0, 0, true},   {320, 0, false},    {-1, 5, false},
                          {0, 200, false},  {5, -1, false}, {-32768, 0, false}, {0, 32767, false}};
    for (const Case& c : cases) {
        GuardedBuffer buffer;
        putPixel(buffer.frame(), c.x, c.y, ink);
        const auto expected =
            expectedFrame([&](int x, int y) { return c.written && x == c.x && y == c.y; });
        EXPECT_EQ(firstDifference(buffer, expected), "") << c.x << ", " << c.y;
        EXPECT_TRUE(buffer.guardsIntact()) << c.x << ", " << c.y;
    }
    // Ties the layout to a plain number, 199 * 320 + 319 = 63999, without the offset formula that
    // the expected frames share.
    GuardedBuffer buffer;
    putPixel(buffer.frame(), 319, 199, ink);
    EXPECT_EQ(buffer.frame()[63999], ink);
}

struct BoxCase {
    Corners corners;
    std::vector<Rect> filled;  // the pixels set, as a union of rectangles
};

TEST(FillBox, ClipsAsDescribed) {
    // Boxes wholly off the screen must set nothing. Merely clamping the corners of columns 320 to
    // 330 would leave a strip in column 319, and columns -10 to -1 one in column 0.
    const BoxCase cases[] = {
        {{10, 20, 5, 8}, {{5, 8, 10, 20}}},
        {{5, 8, 10, 20}, {{5, 8, 10, 20}}},
        {{-5, -5, 3, 2}, {{0, 0, 3, 2}}},
        {{0, 0, 400, 300}, {{0, 0, 319, 199}}},
        {{-10, 0, -1, 5}, {}},
        {{320, 0, 330, 10}, {}},
        {{0, 200, 10, 210}, {}},
        {{5, 5, 4, 8}, {{4, 5, 5, 8}}},
        {{7, 7, 7, 7}, {{7, 7, 7, 7}}},
        {{-32768, -32768, 32767, 32767}, {{0, 0, 319, 199}}},
        {{319, 199, 319, 199}, {{319, 199, 319, 199}}},
        {{0, -1, 10, -1}, {}},
        {{-1, 0, -1, 10}, {}},
        {{1, 2, 318, 2}, {{1, 2, 318, 2}}},
    };
    for (const BoxCase& c : cases) {
        GuardedBuffer buffer;
        fillBox(buffer.frame(), c.corners.x1, c.corners.y1, c.corners.x2, c.corners.y2, ink);
        EXPECT_EQ(firstDifference(buffer, expectedFrame(inAny(c.filled))), "")
            << c.corners.x1 << ", " << c.corners.y1 << " to " << c.corners.x2 << ", "
            << c.corners.y2;
        EXPECT_TRUE(buffer.guardsIntact());
    }
}

TEST(DrawBox, LeavesOutClippedEdgesAsDescribed) {
    // An edge off the screen is dropped, not moved to the border. So the box from -1, -1 to 320,
    // 200 draws nothing at all, while 0, -1 to 319, 200 keeps its sides in columns 0 and 319.
    const BoxCase cases[] = {
        // Rows 4 and 9 across, columns 4 and 105 between them.
        {{4, 4, 105, 9}, {{4, 4, 105, 4}, {4, 9, 105, 9}, {4, 5, 4, 8}, {105, 5, 105, 8}}},
        // Bottom below the screen: the sides stop at row 198.
        {{10, 190, 20, 250}, {{10, 190, 20, 190}, {10, 190, 10, 198}, {20, 190, 20, 198}}},
        // Left of the screen: no left side, the top and bottom run to column 0.
        {{-3, 10, 50, 20}, {{0, 10, 50, 10}, {0, 20, 50, 20}, {50, 10, 50, 19}}},
        // Top above the screen: no top edge, the sides start at row 0.
        {{30, -4, 40, 6}, {{30, 0, 30, 5}, {40, 0, 40, 5}, {30, 6, 40, 6}}},
        // Right of the screen: no right side, the top and bottom run to column 319.
        {{300, 50, 340, 60}, {{300, 50, 319, 50}, {300, 60, 319, 60}, {300, 50, 300, 59}}},
        // One row high: no side edges.
        {{5, 7, 9, 7}, {{5, 7, 9, 7}}},
        // One column wide: the sides and the ends make one column.
        {{6, 2, 6, 9}, {{6, 2, 6, 9}}},
        {{3, 3, 3, 3}, {{3, 3, 3, 3}}},
        // Cut to one row by the clipping: still no sides.
        {{5, -3, 9, 0}, {{5, 0, 9, 0}}},
        {{5, 199, 9, 250}, {{5, 199, 9, 199}}},
        // Every edge cut: the two sides only, down to row 198.
        {{-1, -1, 320, 200}, {}},
        {{0, -1, 319, 200}, {{0, 0, 0, 198}, {319, 0, 319, 198}}},
        {{-10, 0, -1, 5}, {}},
        {{0, 200, 10, 210}, {}},
        {{-32768, -32768, 32767, 32767}, {}},
        {{5, 32767, 9, -32768}, {{5, 0, 5, 198}, {9, 0, 9, 198}}},
        {{32767, 100, -32768, 120}, {{0, 100, 319, 100}, {0, 120, 319, 120}}},
    };
    for (const BoxCase& c : cases) {
        GuardedBuffer buffer;
        drawBox(buffer.frame(), c.corners.x1, c.corners.y1, c.corners.x2, c.corners.y2, ink);
        EXPECT_EQ(firstDifference(buffer, expectedFrame(inAny(c.filled))), "")
            << c.corners.x1 << ", " << c.corners.y1 << " to " << c.corners.x2 << ", "
            << c.corners.y2;
        EXPECT_TRUE(buffer.guardsIntact());
    }
}

// Every pairing of corner values around the screen's edges, in both orders, against the
// pixel-by-pixel reference rules.
TEST(Boxes, MatchTheReferenceForCornersAroundTheEdges) {
    // Each axis has a value just outside, on and between the screen's limits, which makes 5 * 5 *
    // 5 * 5 = 625 boxes. Equal pairs give boxes one pixel wide or high, and pairs outside on the
    // same side give boxes that can't be seen.
    const int16_t xs[] = {-3, 0, 5, 319, 320};
    const int16_t ys[] = {-1, 0, 7, 199, 200};
    GuardedBuffer filled, drawn;
    std::vector<uint8_t> fillExpected(frameBytes), drawExpected(frameBytes);
    for (const int16_t x1 : xs) {
        for (const int16_t x2 : xs) {
            for (const int16_t y1 : ys) {
                for (const int16_t y2 : ys) {
                    const Unclipped c(Corners{x1, y1, x2, y2});
                    for (int y = 0; y < screenHeight; ++y) {
                        for (int x = 0; x < screenWidth; ++x) {
                            const size_t at = size_t(y * screenWidth + x);
                            fillExpected[at] = insideBox(c, x, y) ? ink : background;
                            drawExpected[at] = onOutline(c, x, y) ? ink : background;
                        }
                    }
                    // The two buffers serve all the boxes, so the frames are reset before each
                    // pair of calls; pixels of the previous box would otherwise count as
                    // differences. The guards keep their first fill.
                    std::fill_n(filled.frame(), frameBytes, background);
                    std::fill_n(drawn.frame(), frameBytes, background);
                    fillBox(filled.frame(), x1, y1, x2, y2, ink);
                    drawBox(drawn.frame(), x1, y1, x2, y2, ink);
                    // ASSERT ends the test at the first wrong box, where EXPECT could report
                    // hundreds.
                    ASSERT_EQ(firstDifference(filled, fillExpected), "")
                        << "fillBox " << x1 << ", " << y1 << " to " << x2 << ", " << y2;
                    ASSERT_EQ(firstDifference(drawn, drawExpected), "")
                        << "drawBox " << x1 << ", " << y1 << " to " << x2 << ", " << y2;
                    ASSERT_TRUE(filled.guardsIntact() && drawn.guardsIntact());
                }
            }
        }
    }
}

TEST(Colours, OnlyTheLow8BitsAreDrawn) {
    struct Case {
        int16_t colour;
        uint8_t drawn;
    };
    // 256 + 77 = 333 leaves 77 in the low byte, 512 leaves 0, and -1 has all its low bits set,
    // which is 255.
    const Case cases[] = {{256 + 77, 77}, {512, 0}, {-1, 255}, {255, 255}};
    for (const Case& c : cases) {
        GuardedBuffer buffer;
        putPixel(buffer.frame(), 1, 1, c.colour);
        fillBox(buffer.frame(), 10, 10, 12, 12, c.colour);
        drawBox(buffer.frame(), 20, 20, 25, 25, c.colour);
        EXPECT_EQ(buffer.at(1, 1), c.drawn) << c.colour;
        EXPECT_EQ(buffer.at(11, 11), c.drawn) << c.colour;
        // (20, 22) lies on the outline's left side and (22, 22) inside it, so the pair shows that
        // the colour was drawn and the box not filled.
        EXPECT_EQ(buffer.at(20, 22), c.drawn) << c.colour;
        EXPECT_EQ(buffer.at(22, 22), background) << c.colour;
        // Clearing has to come last, as it wipes out the shapes checked above.
        clearBuffer(buffer.frame(), c.colour);
        EXPECT_TRUE(std::all_of(buffer.frame(), buffer.frame() + frameBytes, [&](uint8_t byte) {
            return byte == c.drawn;
        })) << c.colour;
        EXPECT_TRUE(buffer.guardsIntact());
    }
}

TEST(WholeBuffer, ClearAndCopyCoverExactly64000Bytes) {
    GuardedBuffer buffer;
    clearBuffer(buffer.frame(), 9);
    EXPECT_TRUE(std::all_of(buffer.frame(), buffer.frame() + frameBytes,
                            [](uint8_t byte) { return byte == 9; }));
    EXPECT_TRUE(buffer.guardsIntact());

    FrameBuffer source;
    // Two bytes past the frame are filled too, so source.bytes must hold at least 64002. They
    // become 200 and 207, neither equal to the guard value, so a copy running on past 64000 bytes
    // would change a guard.
    for (int at = 0; at < frameBytes + 2; ++at)
        source.bytes[size_t(at)] = uint8_t(at * 7 + at / 320);
    GuardedBuffer copy;
    copyBuffer(copy.frame(), source.data());
    EXPECT_TRUE(std::equal(source.data(), source.data() + frameBytes, copy.frame()));
    EXPECT_TRUE(copy.guardsIntact());
}

// A sprite record of the given size whose pixels count 0, 1, 2, ... (so 0 appears in it).
std::vector<uint8_t> makeSprite(uint16_t widthWord, uint16_t height, int pixelCount) {
    // The header is two words, low byte first: the width in pixels times 8, then the height. A
    // pixelCount of 0 gives a record with a header only.
    std::vector<uint8_t> record(size_t(spriteHeaderBytes + pixelCount));
    record[0] = uint8_t(widthWord);
    record[1] = uint8_t(widthWord >> 8);
    record[2] = uint8_t(height);
    record[3] = uint8_t(height >> 8);
    for (int at = 0; at < pixelCount; ++at)
        record[size_t(spriteHeaderBytes + at)] = uint8_t(at % 251);
    return record;
}

// The linear copy: pixel (c, r) of the sprite goes to offset (y + r) * 320 + x + c, rows in
// order, and only offsets inside the buffer are written.
std::vector<uint8_t> expectedSpriteFrame(int x, int y, int width, int height,
                                         const std::vector<uint8_t>& record) {
    std::vector<uint8_t> frame(frameBytes, background);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            // At x -5, y 0, the first five pixels have offsets -5 to -1 and are dropped, and the
            // sixth goes to offset 0. The next row starts at offset 315, so its first five pixels
            // show at the right end of row 0.
            const long offset = long(y + r) * screenWidth + x + c;
            if (offset >= 0 && offset < frameBytes) {
                frame[size_t(offset)] = record[size_t(spriteHeaderBytes + r * width + c)];
            }
        }
    }
    return frame;
}

TEST(PutSprite, CopiesLinearlyAndNeverLeavesTheBuffer) {
    struct Case {
        const char* what;
        int16_t x, y;
        uint16_t widthWord, height;
    };
    // The width word is divided by 8 and the rest dropped: 29 * 8 + 5 = 237 still gives 29 pixels,
    // and 7 gives none, so nothing is drawn. 0xFFF8 gives 8191 pixels, whose rows overlap, so the
    // later row wins. An x of 32767 isn't rejected: as an offset it is column 127 of row 102.
    const Case cases[] = {
        {"inside, zeros too", 10, 20, 30 * 8, 36},
        {"width word remainder ignored", 100, 50, 29 * 8 + 5, 36},
        {"top-left corner", 0, 0, 29 * 8, 36},
        {"bottom-right corner", 320 - 29, 200 - 36, 29 * 8, 36},
        {"row passes the right edge", 310, 40, 20 * 8, 10},
        {"runs past the last row", 100, 190, 30 * 8, 36},
        {"runs past the last byte", 319, 199, 30 * 8, 36},
        {"starts before offset 0", -5, 0, 30 * 8, 36},
        {"starts rows above the top", 50, -20, 30 * 8, 36},
        {"starts far above", 0, -32768, 8 * 8, 8},
        {"wider than the screen", 0, 100, 0xFFF8, 3},
        {"width below one pixel", 10, 10, 7, 5},
        {"far right of the screen", 32767, 0, 8 * 8, 4},
    };
    for (const Case& c : cases) {
        const int width = c.widthWord / 8;
        const auto record = makeSprite(c.widthWord, c.height, width * c.height);
        GuardedBuffer buffer;
        putSprite(buffer.frame(), c.x, c.y, SpriteRecord{record.data()});
        EXPECT_EQ(firstDifference(buffer, expectedSpriteFrame(c.x, c.y, width, c.height, record)),
                  "")
            << c.what;
        EXPECT_TRUE(buffer.guardsIntact()) << c.what;
    }
}

TEST(PutSprite, WrappedRowContinuesAtTheLeftOfTheNextRow) {
    // Worked out by hand, apart from expectedSpriteFrame. Ten of the 20 pixels fit in columns 310
    // to 319 of row 40, and pixels 10 to 19 go on in columns 0 to 9 of row 41. The second sprite
    // row starts at (310, 41) with pixel 20 and ends at (9, 42) with pixel 39.
    const auto record = makeSprite(20 * 8, 2, 40);
    GuardedBuffer buffer;
    putSprite(buffer.frame(), 310, 40, SpriteRecord{record.data()});
    EXPECT_EQ(buffer.at(310, 40), record[spriteHeaderBytes + 0]);
    EXPECT_EQ(buffer.at(319, 40), record[spriteHeaderBytes + 9]);
    EXPECT_EQ(buffer.at(0, 41), record[spriteHeaderBytes + 10]);
    EXPECT_EQ(buffer.at(9, 41), record[spriteHeaderBytes + 19]);
    EXPECT_EQ(buffer.at(310, 41), record[spriteHeaderBytes + 20]);
    EXPECT_EQ(buffer.at(9, 42), record[spriteHeaderBytes + 39]);
    EXPECT_EQ(buffer.at(10, 42), background);
}

TEST(SpriteRecord, ReadsWidthAndHeightWords) {
    const auto record = makeSprite(232, 36, 29 * 36);
    EXPECT_EQ(spriteWidth(SpriteRecord{record.data()}), 29);
    EXPECT_EQ(spriteHeight(SpriteRecord{record.data()}), 36);
    // 0xFFFF / 8 is 8191 only if the word is read as unsigned, and 0x1234 would come out as 0x3412
    // with its bytes swapped. The record has no pixels, so the two readers may look at the header
    // alone.
    const auto wide = makeSprite(0xFFFF, 0x1234, 0);
    EXPECT_EQ(spriteWidth(SpriteRecord{wide.data()}), 8191);
    EXPECT_EQ(spriteHeight(SpriteRecord{wide.data()}), 0x1234);
}

}  // namespace
