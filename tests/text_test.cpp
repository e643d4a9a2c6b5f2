// text_test.cpp -- number texts, the printing rules, tabs and the text cursor
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/fonts.h"
#include "platform/text.h"
#include "platform/vga.h"
#include "tests/test_support.h"

namespace {

// Row `row` of the text shadow as printed, cells never printed shown as '~', untrimmed.
std::string shadowRow(Machine& pc, int row) {
    const TextGrid& text = pc.vga.text;
    std::string line;
    for (int column = 0; column < text.columns; ++column) {
        // Rows and columns count from 1 but cells from 0: on a 40-column screen row 3 starts at
        // cell 80.
        const uint8_t cell = text.cells[size_t((row - 1) * text.columns + column)];
        // Unlike textRow, which turns empty cells into blanks, this keeps a printed blank apart
        // from a cell nobody touched.
        line += cell ? char(cell) : '~';
    }
    return line;
}

// What an action printed on row 1 of a fresh 640x480 screen.
template <typename Print>
std::string printedOnFreshLine(Print&& print) {
    TestMachine machine;
    Machine& pc = *machine;
    setDisplayMode(pc, Mode640x480x16);
    print(pc);
    // The cursor stands just past the last character, so after " 84 " it is at column 5 and four
    // characters are returned, trailing blank included. This holds only while the output stays on
    // row 1.
    return shadowRow(pc, 1).substr(0, size_t(pc.vga.text.column - 1));
}

TEST(PrintSingle, SevenSignificantDigitsInFixedOrExponentForm) {
    struct Case {
        float value;
        const char* printed;
    };
    // At most seven digits are kept, and trailing zeros and a zero before the point are dropped.
    // Fixed form lasts while the digits fit in seven places: 0.015 prints as .015, but
    // 0.0449999943 would need eight places as .04499999 and so takes the exponent form. Likewise
    // 1234567 stays fixed and 12345678 does not. Negative zero prints without a sign.
    const Case cases[] = {
        {84, " 84 "},
        {0.005f, " .005 "},  // 4.99999989E-3: the rounding carries to 5
        {0.01f, " .01 "},    // 9.99999978E-3: carries through every digit
        {0.015f, " .015 "},
        {2.5f, " 2.5 "},
        {-0.25f, "-.25 "},
        {100, " 100 "},
        {1234567, " 1234567 "},
        {12345678, " 1.234568E+07 "},
        {1234568.5f, " 1234569 "},  // a first dropped digit of 5 rounds up, never to even
        {9999999.5f, " 1E+07 "},    // the float is 10000000: eight digits before the point
        {99999992, " 9.999999E+07 "},
        {0.0000001f, " .0000001 "},  // the last digit at the seventh place: still fixed
        {0.00000001f, " 1E-08 "},
        {0.00000012f, " 1.2E-07 "},
        {0.99999997f, " .9999999 "},  // the float is 0.99999994: nothing to carry
        {0.0449999943f, " 4.499999E-02 "},
        {0.0499999933f, " 4.999999E-02 "},
        {-1, "-1 "},
        {0, " 0 "},
        {-0.0f, " 0 "},
        {1e-45f, " 1.401298E-45 "},
        {std::numeric_limits<float>::max(), " 3.402823E+38 "},
        {-123.456f, "-123.456 "},
        {0.1f, " .1 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printedOnFreshLine([&](Machine& pc) { printSingle(pc, c.value); }), c.printed)
            << c.value;
    }
}

TEST(PrintSingle, ValuesThatAreNoNumbersStillGiveAText) {
    // The text functions leave out the trailing blank that the print functions add, but keep the
    // first position for the sign.
    EXPECT_EQ(singleToText(std::numeric_limits<float>::infinity()), " Inf");
    EXPECT_EQ(singleToText(-std::numeric_limits<float>::infinity()), "-Inf");
    EXPECT_EQ(singleToText(std::nanf("")), " NaN");
}

TEST(PrintInteger, SignPositionDigitsAndOneBlank) {
    struct Case {
        int16_t value;
        const char* printed;
    };
    // Includes both ends of the 16-bit range; -32768 is the awkward one, because its positive
    // counterpart does not fit in int16_t.
    const Case cases[] = {
        {1, " 1 "}, {-5, "-5 "}, {0, " 0 "}, {-32768, "-32768 "}, {32767, " 32767 "}};
    for (const Case& c : cases) {
        EXPECT_EQ(printedOnFreshLine([&](Machine& pc) { printInteger(pc, c.value); }), c.printed)
            << c.value;
    }
}

TEST(IntegerToText, NoTrailingBlank) {
    EXPECT_EQ(integerToText(57), " 57");
    EXPECT_EQ(integerToText(-32768), "-32768");
    EXPECT_EQ(integerToText(0), " 0");
    // The leading blank is the sign position and must survive the trimming.
    EXPECT_EQ(trimTrailingBlanks(integerToText(57)), " 57");
}

TEST(TrimTrailingBlanks, CutsOnlyTheEnd) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {" 57", " 57"}, {" 57  ", " 57"}, {"  a b  ", "  a b"}, {"   ", ""}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(trimTrailingBlanks(c.text), c.trimmed) << c.text;
}

// Where an item of a given length lands, printed from a given column of row 3.
TEST(PrintText, AnItemThatDoesNotFitARowStartedMovesToTheNextRow) {
    struct Case {
        DisplayMode mode;
        int16_t column;
        int length;
        int row, startColumn;  // where the item's first character lands
    };
    // The lengths sit on both sides of the limit: from column 2 of 40, 39 characters end exactly
    // at the edge, while 40 move to the next row whole. An empty item moves nothing.
    const Case cases[] = {
        {Mode320x200x256, 1, 40, 3, 1},  // exactly a whole row
        {Mode320x200x256, 2, 39, 3, 2},  // exactly the rest of the row
        {Mode320x200x256, 2, 40, 4, 1},  // one too many
        {Mode320x200x256, 40, 1, 3, 40}, {Mode320x200x256, 40, 2, 4, 1},
        {Mode640x480x16, 75, 6, 3, 75},  {Mode640x480x16, 75, 7, 4, 1},
        {Mode640x480x16, 1, 0, 3, 1},
    };
    for (const Case& c : cases) {
        TestMachine machine;
        Machine& pc = *machine;
        setDisplayMode(pc, c.mode);
        setTextCursor(pc, 3, c.column);
        const std::string item = std::string(size_t(c.length), 'x');
        printText(pc, item);
        const std::string landed = shadowRow(pc, c.row).substr(size_t(c.startColumn - 1));
        EXPECT_EQ(landed.substr(0, item.size()), item) << c.column << " + " << c.length;
        EXPECT_EQ(pc.vga.text.row, c.row);
        // A full row leaves the cursor one past the width, at column 41 of 40, still on the same
        // row; moving down is left to whatever is printed next.
        EXPECT_EQ(pc.vga.text.column, c.startColumn + c.length);
        // An item that moved must leave no blanks behind on row 3, and the '~' marks would show
        // them.
        if (c.row == 4) {
            EXPECT_EQ(shadowRow(pc, 3), std::string(size_t(pc.vga.text.columns), '~'))
                << "nothing was printed on the row left";
        }
    }
}

TEST(PrintText, ANumberCountsItsTrailingBlank) {
    struct Case {
        int16_t column;
        int row;  // where " 12345 " lands
    };
    // " 12345 " is seven characters: from column 34 it ends at column 40, the last one, and from
    // 35 its trailing blank alone pushes it to the next row.
    const Case cases[] = {{34, 3}, {35, 4}};
    for (const Case& c : cases) {
        TestMachine machine;
        Machine& pc = *machine;
        setDisplayMode(pc, Mode320x200x256);
        setTextCursor(pc, 3, c.column);
        printInteger(pc, 12345);
        EXPECT_EQ(pc.vga.text.row, c.row) << c.column;
    }
    TestMachine machine;
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    setTextCursor(pc, 1, 28);
    printSingle(pc, 12345678);  // " 1.234568E+07 " is 14 long, 13 columns are left
    EXPECT_EQ(shadowRow(pc, 2).substr(0, 14), " 1.234568E+07 ");
}

TEST(PrintText, GlyphsReplaceTheWholeCellInColour15On0) {
    TestMachine machine;
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    // Colour 4 under the text tells a cell's background painted to 0 from pixels that were never
    // touched.
    fillScreenBox(pc, 0, 0, 319, 199, 4);
    setTextCursor(pc, 2, 3);
    printText(pc, "A ");
    const uint8_t* screen = screenMemory(pc);
    int wrong = 0;
    for (int line = 0; line < 8; ++line) {
        for (int bit = 0; bit < 8; ++bit) {
            // The top bit of a font byte is the leftmost pixel.
            const bool inkA = font8x8['A'][line] & (0x80 >> bit);
            wrong += screen[(8 + line) * 320 + 16 + bit] != (inkA ? 15 : 0);
            wrong += screen[(8 + line) * 320 + 24 + bit] != 0;   // the blank
            wrong += screen[(8 + line) * 320 + 32 + bit] != 4;   // the next cell is untouched
            wrong += screen[(16 + line) * 320 + 16 + bit] != 4;  // and so is the row below
        }
    }
    EXPECT_EQ(wrong, 0);

    setDisplayMode(pc, Mode640x480x16);
    setTextCursor(pc, 30, 80);
    printText(pc, "A");
    int inked = 0;
    for (int line = 0; line < 16; ++line) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool inkA = font8x16['A'][line] & (0x80 >> bit);
            // This mode is read from `planes`, one byte per pixel and 640 to a line.
            const uint8_t pixel = pc.vga.planes[size_t((29 * 16 + line) * 640 + 79 * 8 + bit)];
            wrong += pixel != (inkA ? 15 : 0);
            inked += inkA;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Makes sure the glyph has ink at all; with an empty one, a cell left at 0 would pass the
    // comparison above.
    EXPECT_GT(inked, 0);
}

TEST(TabToColumn, PrintsBlanksUpToTheColumn) {
    struct Case {
        DisplayMode mode;
        int16_t from, to;
        bool newRow;
        int blanks;  // blanks printed on the row where the cursor ends
    };
    // A target left of the cursor goes to the next row and is reached from column 1 there. Targets
    // past the width wrap first: 32767 on 80 columns gives 32766 mod 80 = 46, so column 47 and 46
    // blanks; 50 on 40 columns gives column 10 and 9 blanks.
    const Case cases[] = {
        {Mode640x480x16, 1, 30, false, 29},
        {Mode640x480x16, 40, 30, true, 29},
        {Mode640x480x16, 30, 30, false, 0},
        {Mode640x480x16, 1, 1, false, 0},
        {Mode640x480x16, 1, 0, false, 0},  // below 1 counts as 1
        {Mode640x480x16, 1, -7, false, 0},
        {Mode640x480x16, 5, 0, true, 0},
        {Mode640x480x16, 1, 80, false, 79},
        {Mode640x480x16, 1, 81, false, 0},  // beyond the width: ((n - 1) mod 80) + 1
        {Mode640x480x16, 1, 110, false, 29},
        {Mode640x480x16, 1, 32767, false, 46},
        {Mode320x200x256, 1, 50, false, 9},
        {Mode320x200x256, 20, 50, true, 9},
    };
    for (const Case& c : cases) {
        TestMachine machine;
        Machine& pc = *machine;
        setDisplayMode(pc, c.mode);
        setTextCursor(pc, 3, c.from);
        tabToColumn(pc, c.to);
        const int row = c.newRow ? 4 : 3;
        const int start = c.newRow ? 1 : c.from;
        EXPECT_EQ(pc.vga.text.row, row) << c.from << " to " << c.to;
        EXPECT_EQ(pc.vga.text.column, start + c.blanks) << c.from << " to " << c.to;
        // Untouched cells before the start, then the blanks, then untouched cells to the full
        // width. This proves the tab prints blanks instead of only moving the cursor, and prints
        // none too many.
        const std::string expected =
            std::string(size_t(start - 1), '~') + std::string(size_t(c.blanks), ' ') +
            std::string(size_t(pc.vga.text.columns - start + 1 - c.blanks), '~');
        EXPECT_EQ(shadowRow(pc, row), expected) << c.from << " to " << c.to;
    }
}

TEST(NewLine, GoesToColumn1OfTheNextRow) {
    TestMachine machine;
    Machine& pc = *machine;
    setDisplayMode(pc, Mode640x480x16);
    setTextCursor(pc, 10, 30);
    printText(pc, "Round");
    printInteger(pc, 1);
    newLine(pc);
    EXPECT_EQ(pc.vga.text.row, 11);
    EXPECT_EQ(pc.vga.text.column, 1);
    // The tab starts from column 1, so it prints 29 blanks, whereas setTextCursor reached column
    // 30 of row 10 without printing. The two expected rows differ in just that: '~' before
    // "Round", blanks before "Gravity".
    tabToColumn(pc, 30);
    printText(pc, "Gravity:    ");
    printSingle(pc, 0.005f);
    EXPECT_EQ(shadowRow(pc, 10), std::string(29, '~') + "Round 1 " + std::string(43, '~'));
    // Twelve characters of label and six of " .005 " fill columns 30 to 47, which leaves 33
    // untouched cells of the 80.
    EXPECT_EQ(shadowRow(pc, 11),
              std::string(29, ' ') + "Gravity:     .005 " + std::string(33, '~'));
}

TEST(SetTextCursor, OutsideTheGridIsFatal) {
    struct Case {
        DisplayMode mode;
        int16_t row, column;
        bool fatal;
    };
    // Each limit is tried on its last valid value and one beyond: 30 by 80, 25 by 40 and, for the
    // startup text mode, 25 rows with column 80 still valid.
    const Case cases[] = {
        {Mode640x480x16, 1, 1, false},    {Mode640x480x16, 30, 80, false},
        {Mode640x480x16, 0, 1, true},     {Mode640x480x16, 31, 1, true},
        {Mode640x480x16, 1, 0, true},     {Mode640x480x16, 1, 81, true},
        {Mode640x480x16, -1, -1, true},   {Mode320x200x256, 25, 40, false},
        {Mode320x200x256, 26, 1, true},   {Mode320x200x256, 1, 41, true},
        {ModeStartupText, 25, 80, false}, {ModeStartupText, 26, 80, true},
    };
    for (const Case& c : cases) {
        // Every case gets its own machine, so one that ended in a fatal error cannot affect the
        // next.
        TestMachine machine;
        Machine& pc = *machine;
        setDisplayMode(pc, c.mode);
        // One string covers both outcomes: the fatal message, or the note with notEnded's -1 when
        // the call simply returned.
        const std::string outcome = fatalMessageOf(pc, [&] { setTextCursor(pc, c.row, c.column); });
        EXPECT_EQ(outcome, c.fatal ? "Illegal function call" : "ended with status -1")
            << int(c.mode) << ": " << c.row << ", " << c.column;
        // The cursor is checked only after a call that returned; where a refused call leaves it is
        // not tested.
        if (!c.fatal) {
            EXPECT_EQ(pc.vga.text.row, c.row);
            EXPECT_EQ(pc.vga.text.column, c.column);
        }
    }
}

}  // namespace
