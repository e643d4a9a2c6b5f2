// text.cpp -- glyphs into the text grid, the printing rules and number texts
#include "platform/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fatal.h"
#include "platform/fonts.h"
#include "platform/machine.h"

namespace {

// Draws characters into the current mode's pixels and mirrors them in the grid's cells. A print
// call builds its whole text first, moves to a new line if the text does not fit, then puts it
// down character by character: glyph, cell, cursor step. The cursor lives in the machine's
// TextGrid and may rest one column past the last, the line break being made when the next
// character comes. Number texts are plain strings built without the machine.
constexpr uint8_t graphicsInk = 15;
constexpr uint8_t startupInk = 7;  // the start-up screen's light grey
constexpr int significantDigits = 7;

struct Surface {
    uint8_t* pixels;
    int width;
    int height;
};

Surface textSurface(Machine& pc) {
    Vga& vga = pc.vga;
    if (vga.mode == Mode320x200x256)
        return {screenMemory(pc), 320, 200};
    // The other path sets this flag inside screenMemory, so fetching the surface marks the screen
    // as changed in every mode.
    pc.screenTouched = true;
    return {vga.planes.data(), 640, int(vga.planes.size() / 640)};
}

void drawGlyph(Machine& pc, int row, int column, uint8_t character) {
    const TextGrid& text = pc.vga.text;
    const Surface surface = textSurface(pc);
    const uint8_t ink = pc.vga.mode == ModeStartupText ? startupInk : graphicsInk;
    const uint8_t* glyph = text.cellHeight == 8 ? font8x8[character] : font8x16[character];
    for (int line = 0; line < text.cellHeight; ++line) {
        // Row and column count from 1: row 2, column 3 with 8-line cells on a 320-pixel surface
        // starts at 8 * 320 + 16 = 2576.
        uint8_t* out = surface.pixels + ((row - 1) * text.cellHeight + line) * surface.width +
                       (column - 1) * 8;
        // Bit 7 is the leftmost pixel. Clear bits write 0, so a glyph, even a blank, fully
        // replaces what the cell showed.
        for (int bit = 0; bit < 8; ++bit)
            out[bit] = (glyph[line] & (0x80 >> bit)) ? ink : 0;
    }
}

// Past the last row the grid scrolls up by one row, as a teletype does.
void scrollUp(Machine& pc) {
    TextGrid& text = pc.vga.text;
    const Surface surface = textSurface(pc);
    const size_t rowBytes = size_t(text.cellHeight) * size_t(surface.width);
    const size_t gridBytes = rowBytes * size_t(text.rows);
    // The ranges overlap, hence memmove. In 320x200 a row is 8 * 320 = 2560 bytes, so 61440 of the
    // 64000 move up and the last 2560 are blanked.
    std::memmove(surface.pixels, surface.pixels + rowBytes, gridBytes - rowBytes);
    std::memset(surface.pixels + gridBytes - rowBytes, 0, rowBytes);
    std::memmove(text.cells.data(), text.cells.data() + text.columns,
                 size_t(text.columns * (text.rows - 1)));
    std::memset(text.cells.data() + text.columns * (text.rows - 1), 0, size_t(text.columns));
    // newLine has already stepped the row one past the grid; this brings it back to the last row.
    text.row = text.rows;
}

void putCharacter(Machine& pc, uint8_t character) {
    TextGrid& text = pc.vga.text;
    // The wrap is put off until a character needs it, so filling the last column of the last row
    // does not scroll yet.
    if (text.column > text.columns)
        newLine(pc);
    drawGlyph(pc, text.row, text.column, character);
    text.cells[size_t((text.row - 1) * text.columns + text.column - 1)] = character;
    ++text.column;
}

// Rounds the 16-digit decimal expansion of `value` to at most seven digits; `point` receives
// the number of digits before the decimal point.
std::string significantDigitsOf(double value, int& point) {
    char expansion[32];
    std::snprintf(expansion, sizeof expansion, "%.15e", value);
    std::string digits;
    digits += expansion[0];
    digits.append(expansion + 2, 15);
    // The exponent plus one: 1.235e+02 gives 3, 5e-03 gives -2, meaning two zeros between the
    // point and the first digit.
    point = std::atoi(std::strchr(expansion, 'e') + 1) + 1;
    // The eighth digit alone decides, a 5 rounding up.
    const bool roundUp = digits[significantDigits] >= '5';
    digits.resize(significantDigits);
    if (roundUp) {
        int at = significantDigits - 1;
        while (at >= 0 && digits[size_t(at)] == '9')
            digits[size_t(at--)] = '0';
        // All seven were nines: digits 99999996 become 1000000 with the point one place further
        // right.
        if (at < 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++point;
        } else {
            ++digits[size_t(at)];
        }
    }
    // 100 leaves just "1" with the point at 3; singleToText puts the zeros back.
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

}  // namespace

void setTextCursor(Machine& pc, int16_t row, int16_t column) {
    TextGrid& text = pc.vga.text;
    if (row < 1 || row > text.rows || column < 1 || column > text.columns) {
        fatalError(pc, "Illegal function call");
    }
    text.row = row;
    text.column = column;
}

void printText(Machine& pc, std::string_view item) {
    TextGrid& text = pc.vga.text;
    // At column 78 of 80 three places are left: three characters fit, four start a new line. An
    // item longer than a whole line is broken by putCharacter.
    const int left = text.columns - text.column + 1;
    if (text.column != 1 && int(item.size()) > left)
        newLine(pc);
    for (const char character : item)
        putCharacter(pc, uint8_t(character));
}

void printInteger(Machine& pc, int16_t value) {
    // The blank is joined on before printing, so it counts in the fit test.
    printText(pc, integerToText(value) + " ");
}

void printLong(Machine& pc, int32_t value) {
    printText(pc, longToText(value) + " ");
}

void printSingle(Machine& pc, float value) {
    printText(pc, singleToText(value) + " ");
}

void newLine(Machine& pc) {
    TextGrid& text = pc.vga.text;
    text.column = 1;
    if (++text.row > text.rows)
        scrollUp(pc);
}

void tabToColumn(Machine& pc, int16_t column) {
    TextGrid& text = pc.vga.text;
    int target = column < 1 ? 1 : column;
    // On 80 columns, 81 becomes 1 and 85 becomes 5.
    if (target > text.columns)
        target = (target - 1) % text.columns + 1;
    if (text.column > target)
        newLine(pc);
    while (text.column < target)
        putCharacter(pc, ' ');
}

std::string integerToText(int16_t value) {
    return longToText(value);
}

std::string longToText(int32_t value) {
    // Widened first, because the absolute value of -2147483648 does not fit 32 bits.
    const long long number = value;
    std::string text(1, number < 0 ? '-' : ' ');
    text += std::to_string(std::llabs(number));
    return text;
}

std::string singleToText(float value) {
    // Negative zero compares equal too and prints without a minus.
    if (value == 0)
        return " 0";
    std::string text(1, value < 0 ? '-' : ' ');
    // The game's arithmetic never makes these, but a number text must not depend on that.
    if (std::isnan(value))
        return " NaN";
    if (std::isinf(value))
        return text + "Inf";
    int point = 0;
    const std::string digits = significantDigitsOf(std::fabs(double(value)), point);
    const int count = int(digits.size());
    const int lastPower = point - count;
    // Fixed notation needs at most seven places on each side of the point: 0.005 has digits "5"
    // and last power -3 and prints as " .005", while 10000000 has its point at 8 and becomes "
    // 1E+07".
    if (point <= significantDigits && lastPower >= -significantDigits) {
        if (count <= point) {
            text += digits;
            text.append(size_t(point - count), '0');
        } else if (point > 0) {
            text.append(digits, 0, size_t(point)).append(".").append(digits, size_t(point));
        } else {
            text.append(".").append(size_t(-point), '0').append(digits);
        }
        return text;
    }
    const int exponent = point - 1;
    char power[16];
    std::snprintf(power, sizeof power, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    text += digits[0];
    if (count > 1)
        text.append(".").append(digits, 1);
    return text.append(power);
}

std::string trimTrailingBlanks(std::string_view text) {
    // An empty or all-blank text finds nothing and gives an empty string.
    const size_t end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view()
                                                     : text.substr(0, end + 1));
}
