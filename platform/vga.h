// vga.h -- the emulated VGA adapter: modes, pixel memory, colour registers, retrace
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/host.h"

struct Machine;

enum DisplayMode : uint8_t {
    ModeStartupText,  // the 80x25 text screen the program was started from
    Mode320x200x256,
    Mode640x480x16,
};

constexpr uint16_t dacReadIndexPort = 0x3C7;
constexpr uint16_t dacWriteIndexPort = 0x3C8;
constexpr uint16_t dacDataPort = 0x3C9;
constexpr uint16_t inputStatusPort = 0x3DA;
constexpr uint8_t retraceBit = 0x08;

// The 320x200 mode's visible screen, one byte per pixel, row-major.
constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr int screenBytes = screenWidth * screenHeight;

constexpr double refreshHz320x200 = 70.086;
constexpr double refreshHz640x480 = 59.94;

struct TextGrid {
    int columns = 80;
    int rows = 25;
    int cellHeight = 16;
    // Cursor, counted from 1.
    int row = 1;
    int column = 1;
    // The character printed into each cell, 0 where none was.
    std::vector<uint8_t> cells;
};

struct Vga {
    DisplayMode mode = ModeStartupText;
    // Pixel memory of the 320x200 mode: 64000 visible bytes, the rest of the segment unseen.
    alignas(64) std::array<uint8_t, 65536> memory{};
    // The 640x480 16-colour surface, one byte per pixel (0 to 15).
    std::vector<uint8_t> planes;
    // The colour registers, 6 bits per component, and their port protocol state.
    std::array<uint8_t, 768> dac{};
    std::array<uint8_t, 16> attribute{};
    uint8_t readEntry = 0, readComponent = 0;
    uint8_t writeEntry = 0, writeComponent = 0;
    TextGrid text;
    // Refresh schedule: retrace k begins at refreshOrigin + k / refreshHz.
    double refreshOrigin = 0;
    double lastStatusRead = -1;
    bool lastStatusInRetrace = false;
};

// The visible screen's pixel memory in the 320x200 mode.
uint8_t* screenMemory(Machine& pc);

void outPort(Machine& pc, uint16_t port, int value);
uint8_t inPort(Machine& pc, uint16_t port);

// Returns at the start of the next vertical retrace, read from the input status port as a
// PC program does; a retrace already under way is let pass.
void waitRetrace(Machine& pc);

// Refresh timing of the current mode.
double refreshPeriod(const Vga& vga);
bool inRetrace(const Vga& vga, double now);
// The first retrace start after `now`.
double nextRetraceStart(const Vga& vga, double now);
// Starts the refresh schedule afresh at `now` (after a stall or a mode switch).
void restartRefresh(Vga& vga, double now);

// The start-up text screen: 80x25 cells, the 16 default colours.
void resetDisplay(Vga& vga);
// Switches to another mode: pixels 0, the mode's default colours, cursor home. Setting the
// current mode again changes nothing.
void setDisplayMode(Machine& pc, DisplayMode mode);
// Every pixel (or text cell) to 0 and the cursor home; colours untouched.
void clearScreen(Machine& pc);
// A filled box on the visible screen, corners in any order, clipped; "Illegal function call"
// in no graphics mode or for a colour outside the mode's range.
void fillScreenBox(Machine& pc, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
// Copies a rectangle of the visible 320x200 screen into `destination` as a SpriteRecord of
// 4 + width * height bytes; "Illegal function call", nothing written, when that is more than
// `capacity`, the rectangle leaves the screen or the mode is not 320x200.
void captureSprite(Machine& pc, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                   uint8_t* destination, int capacity);
// Palette index of the pixel at the rounded point (ties to even), -1 off the screen.
int16_t readScreenPixel(Machine& pc, float x, float y);
// Low 8 bits of value into pixel memory; offsets past 63999 show nothing.
void writeScreenByte(Machine& pc, uint16_t offset, int16_t value);

// The picture a host shows for the current state.
ScreenView screenView(Machine& pc);
