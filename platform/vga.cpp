// vga.cpp -- modes, default colours, the colour-register ports, retrace and screen access
#include "platform/vga.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/fatal.h"
#include "platform/framebuffer.h"
#include "platform/machine.h"

namespace {

// Models the display adapter as state in the machine: a mode, pixel arrays, colour registers and a
// refresh schedule. Programs reach the colours and the retrace bit through ports, and a read of
// the status port may block until the next retrace edge. Retrace times are computed from one
// origin and a frame number, so a mode switch, which can change the period, has to restart the
// schedule. Drawing goes to `memory` in 320x200 and to `planes` in the other modes, and sets
// screenTouched. screenView then describes whichever array is showing.
constexpr int textModeWidth = 640;
constexpr int textModeHeight = 400;
constexpr int planarWidth = 640;
constexpr int planarHeight = 480;

// A vertical sync pulse lasts two scan lines of the frame (449 lines at 70 Hz, 525 at 60 Hz).
constexpr double retraceLines = 2.0;

// The 16 colours of the EGA-compatible modes: the attribute controller maps each to one of
// the first 64 registers, which hold the rgbRGB colour cube.
constexpr std::array<uint8_t, 16> defaultAttributes = {
    0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// Three bytes per entry in the order red, green, blue, the layout the data port steps through.
void setEntry(std::array<uint8_t, 768>& dac, int entry, int red, int green, int blue) {
    dac[entry * 3] = uint8_t(red);
    dac[entry * 3 + 1] = uint8_t(green);
    dac[entry * 3 + 2] = uint8_t(blue);
}

std::array<uint8_t, 768> egaDac() {
    std::array<uint8_t, 768> dac{};
    for (int entry = 0; entry < 64; ++entry) {
        // A primary bit adds 42 and a secondary bit 21. Entry 0x14 has bits 4 and 2 set, giving
        // red 42, green 21, blue 0: brown. Entries from 64 up stay black.
        auto level = [entry](int primaryBit, int secondaryBit) {
            return 42 * ((entry >> primaryBit) & 1) + 21 * ((entry >> secondaryBit) & 1);
        };
        setEntry(dac, entry, level(2, 5), level(1, 4), level(0, 3));
    }
    return dac;
}

// The 256-colour default: 16 CGA colours, 16 greys, then nine hue wheels of 24 colours
// (three intensities, three saturations each), then 8 blacks.
std::array<uint8_t, 768> mode13Dac() {
    static constexpr uint8_t cga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                           {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                           {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                           {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static constexpr uint8_t greys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                          28, 32, 36, 40, 45, 50, 56, 63};
    // Three rows per intensity; within each three the lowest level rises, which pales the colours.
    static constexpr uint8_t wheelLevels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Each wheel walks blue -> magenta -> red -> yellow -> green -> cyan -> blue, using the
    // level indexes 0 (least) to 4 (most) of its row.
    static constexpr uint8_t wheel[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    std::array<uint8_t, 768> dac{};
    for (int entry = 0; entry < 16; ++entry) {
        setEntry(dac, entry, cga[entry][0], cga[entry][1], cga[entry][2]);
        setEntry(dac, 16 + entry, greys[entry], greys[entry], greys[entry]);
    }
    for (int block = 0; block < 9; ++block) {
        for (int hue = 0; hue < 24; ++hue) {
            const uint8_t* levels = wheelLevels[block];
            // Block 3, hue 8 is entry 32 + 72 + 8 = 112 with levels 28, 0, 0, a dim red. The last
            // entry set is 247; the 8 after it keep their zeros.
            setEntry(dac, 32 + block * 24 + hue, levels[wheel[hue][0]], levels[wheel[hue][1]],
                     levels[wheel[hue][2]]);
        }
    }
    return dac;
}

void setTextGrid(TextGrid& text, int columns, int rows, int cellHeight) {
    text.columns = columns;
    text.rows = rows;
    text.cellHeight = cellHeight;
    text.row = 1;
    text.column = 1;
    // The text shadow is emptied along with the resize, so no character of the former grid
    // remains.
    text.cells.assign(size_t(columns * rows), 0);
}

double retraceLength(const Vga& vga) {
    const double lines = vga.mode == Mode640x480x16 ? 525.0 : 449.0;
    // About 64 microseconds in each mode, far shorter than a host's wake-up can be late.
    return refreshPeriod(vga) * retraceLines / lines;
}

double retraceStartOf(const Vga& vga, long long frame) {
    // Multiplying from the origin, rather than adding a period per frame, keeps rounding errors
    // from piling up.
    return vga.refreshOrigin + double(frame) * refreshPeriod(vga);
}

// The refresh that `now` falls in; every boundary comes from retraceStartOf, so a wait that
// ends exactly on a computed retrace start is seen inside that retrace.
long long frameAt(const Vga& vga, double now) {
    long long frame = (long long)std::floor((now - vga.refreshOrigin) / refreshPeriod(vga));
    // The division can round to the wrong side of a boundary. These loops settle it so that the
    // frame's start is at or before `now` and the next start is after it.
    while (retraceStartOf(vga, frame + 1) <= now)
        ++frame;
    while (retraceStartOf(vga, frame) > now)
        --frame;
    return frame;
}

// Number of retrace edges (starts and ends) up to `now`.
long long edgesBefore(const Vga& vga, double now) {
    // Inside the retrace of frame 0 this is 1, after it 2, inside the next retrace 3. Two times
    // with equal counts have no edge between them.
    return 2 * frameAt(vga, now) + (inRetrace(vga, now) ? 1 : 2);
}

double nextEdge(const Vga& vga, double now) {
    const long long frame = frameAt(vga, now);
    const double end = retraceStartOf(vga, frame) + retraceLength(vga);
    // The result is always later than `now`: a time exactly on a retrace end already belongs to
    // the picture part and gives the next start.
    return now < end ? end : retraceStartOf(vga, frame + 1);
}

// A read of the input status register. A poll that spins on the bit cannot see it change
// without time passing, so a read that would return what the previous one did, with no edge
// in between, first waits for the next edge and returns the bit as that edge left it: a host
// that wakes a little late must not make the poll miss a retrace of two scan lines.
uint8_t readInputStatus(Machine& pc) {
    Vga& vga = pc.vga;
    double readAt = pc.host.monotonicSeconds();
    bool retrace = inRetrace(vga, readAt);
    // A negative last read means none since the schedule began, so the first read never waits.
    const bool noEdgeSinceLastRead =
        vga.lastStatusRead >= 0 && edgesBefore(vga, vga.lastStatusRead) == edgesBefore(vga, readAt);
    if (noEdgeSinceLastRead && retrace == vga.lastStatusInRetrace) {
        readAt = nextEdge(vga, readAt);
        waitUntil(pc, readAt);
        if (vga.lastStatusRead < 0) {
            // The wait stalled and the refresh schedule restarted: read it afresh.
            readAt = pc.host.monotonicSeconds();
            retrace = inRetrace(vga, readAt);
        } else {
            retrace = !retrace;
        }
    }
    // After a normal wait this is the edge's scheduled time, not the time of waking. If the host
    // woke so late that another edge has passed, the next read notices it and returns without
    // waiting.
    vga.lastStatusRead = readAt;
    vga.lastStatusInRetrace = retrace;
    return retrace ? retraceBit : 0;
}

bool inGraphicsMode(const Vga& vga) {
    return vga.mode != ModeStartupText;
}

}  // namespace

uint8_t* screenMemory(Machine& pc) {
    // The flag is set when the pointer is handed out, not when it is written through, so code that
    // only reads the pixels goes to the array directly.
    pc.screenTouched = true;
    return pc.vga.memory.data();
}

void outPort(Machine& pc, uint16_t port, int value) {
    Vga& vga = pc.vga;
    // Only the low 8 bits count: 256 selects entry 0.
    const uint8_t byte = uint8_t(value);
    switch (port) {
        case dacReadIndexPort:
            vga.readEntry = byte;
            // Choosing an entry also restarts at red, dropping a triple left half done. Reading
            // and writing keep separate positions.
            vga.readComponent = 0;
            break;
        case dacWriteIndexPort:
            vga.writeEntry = byte;
            vga.writeComponent = 0;
            break;
        case dacDataPort:
            // Components have 6 bits, so 64 is stored as 0.
            vga.dac[vga.writeEntry * 3 + vga.writeComponent] = byte & 0x3F;
            pc.screenTouched = true;
            if (++vga.writeComponent == 3) {
                vga.writeComponent = 0;
                // After blue the next entry follows by itself, so a whole palette needs one index
                // write. The 8-bit entry wraps from 255 to 0, which keeps the offset within the
                // 768 bytes.
                ++vga.writeEntry;
            }
            break;
        default:
            break;
    }
}

uint8_t inPort(Machine& pc, uint16_t port) {
    Vga& vga = pc.vga;
    switch (port) {
        case dacDataPort: {
            const uint8_t value = vga.dac[vga.readEntry * 3 + vga.readComponent];
            if (++vga.readComponent == 3) {
                vga.readComponent = 0;
                ++vga.readEntry;
            }
            return value;
        }
        case inputStatusPort:
            return readInputStatus(pc);
        default:
            return 0xFF;
    }
}

void waitRetrace(Machine& pc) {
    // Without this first loop a call made during a retrace would return at once, in the middle of
    // it. Neither loop spins freely, because a read that would repeat the last answer waits for
    // the next edge.
    while (inPort(pc, inputStatusPort) & retraceBit) {
    }
    while (!(inPort(pc, inputStatusPort) & retraceBit)) {
    }
}

double refreshPeriod(const Vga& vga) {
    // The start-up text screen shares the 320x200 rate.
    return 1.0 / (vga.mode == Mode640x480x16 ? refreshHz640x480 : refreshHz320x200);
}

bool inRetrace(const Vga& vga, double now) {
    return now < retraceStartOf(vga, frameAt(vga, now)) + retraceLength(vga);
}

double nextRetraceStart(const Vga& vga, double now) {
    // A `now` exactly on a retrace start gives the following one, a full period later.
    return retraceStartOf(vga, frameAt(vga, now) + 1);
}

void restartRefresh(Vga& vga, double now) {
    vga.refreshOrigin = now;
    // Forgets the last status read, whose time belongs to the old schedule and must not be
    // compared with the new one.
    vga.lastStatusRead = -1;
}

void resetDisplay(Vga& vga) {
    // Mode, `memory` and refresh schedule are left alone. A new Vga is already in ModeStartupText,
    // where setDisplayMode returns at once, so its empty planes and cells need a direct call of
    // this function.
    setTextGrid(vga.text, 80, 25, 16);
    vga.planes.assign(size_t(textModeWidth * textModeHeight), 0);
    vga.dac = egaDac();
    vga.attribute = defaultAttributes;
}

void setDisplayMode(Machine& pc, DisplayMode mode) {
    Vga& vga = pc.vga;
    if (vga.mode == mode)
        return;
    vga.mode = mode;
    pc.screenTouched = true;
    vga.memory.fill(0);
    switch (mode) {
        case ModeStartupText:
            resetDisplay(vga);
            break;
        case Mode320x200x256:
            setTextGrid(vga.text, 40, 25, 8);
            // Nothing uses the planes in this mode; text and boxes go to `memory`.
            vga.planes.clear();
            vga.dac = mode13Dac();
            break;
        case Mode640x480x16:
            setTextGrid(vga.text, 80, 30, 16);
            vga.planes.assign(size_t(planarWidth * planarHeight), 0);
            vga.dac = egaDac();
            vga.attribute = defaultAttributes;
            break;
    }
    // This has to follow the change of mode, since the refresh period is taken from it.
    const double now = pc.host.monotonicSeconds();
    restartRefresh(vga, now);
    pc.nextRefresh = nextRetraceStart(vga, now);
}

void clearScreen(Machine& pc) {
    Vga& vga = pc.vga;
    pc.screenTouched = true;
    if (vga.mode == Mode320x200x256) {
        // Only the 64000 visible bytes are cleared; the unseen rest of the segment keeps its
        // contents, whereas a mode switch clears it too.
        std::fill_n(vga.memory.begin(), screenBytes, 0);
    } else {
        std::fill(vga.planes.begin(), vga.planes.end(), 0);
    }
    std::fill(vga.text.cells.begin(), vga.text.cells.end(), 0);
    vga.text.row = 1;
    vga.text.column = 1;
}

void fillScreenBox(Machine& pc, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    Vga& vga = pc.vga;
    if (!inGraphicsMode(vga))
        fatalError(pc, "Illegal function call");
    const int colours = vga.mode == Mode320x200x256 ? 256 : 16;
    if (colour < 0 || colour >= colours)
        fatalError(pc, "Illegal function call");
    if (vga.mode == Mode320x200x256) {
        fillBox(screenMemory(pc), x1, y1, x2, y2, colour);
        return;
    }
    // Sorts the corners, then clips. A box wholly off the screen ends up reversed, x from 700 to
    // 800 giving left 700 and right 639, and draws nothing.
    const int left = std::max<int>(std::min(x1, x2), 0);
    const int right = std::min<int>(std::max(x1, x2), planarWidth - 1);
    const int top = std::max<int>(std::min(y1, y2), 0);
    const int bottom = std::min<int>(std::max(y1, y2), planarHeight - 1);
    pc.screenTouched = true;
    for (int row = top; row <= bottom && left <= right; ++row) {
        std::memset(vga.planes.data() + row * planarWidth + left, colour, size_t(right - left + 1));
    }
}

void captureSprite(Machine& pc, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                   uint8_t* destination, int capacity) {
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    // Unlike a filled box, a capture is not clipped: one pixel outside refuses the whole
    // rectangle.
    const bool onScreen = left >= 0 && right < screenWidth && top >= 0 && bottom < screenHeight;
    const int width = right - left + 1, height = bottom - top + 1;
    if (pc.vga.mode != Mode320x200x256 || !onScreen ||
        spriteHeaderBytes + width * height > capacity) {
        fatalError(pc, "Illegal function call");
    }
    // The header holds the width in bits and the height in rows, low byte first: 320 by 200 gives
    // 2560 and 200, stored as 00 0A C8 00.
    const uint16_t widthWord = uint16_t(width * 8);
    destination[0] = uint8_t(widthWord);
    destination[1] = uint8_t(widthWord >> 8);
    destination[2] = uint8_t(height);
    destination[3] = uint8_t(height >> 8);
    uint8_t* out = destination + spriteHeaderBytes;
    // Rows are packed without padding, so `out` moves by the sprite's width while the source moves
    // by the screen's.
    for (int row = top; row <= bottom; ++row, out += width) {
        std::memcpy(out, pc.vga.memory.data() + row * screenWidth + left, size_t(width));
    }
}

int16_t readScreenPixel(Machine& pc, float x, float y) {
    const Vga& vga = pc.vga;
    if (!inGraphicsMode(vga))
        fatalError(pc, "Illegal function call");
    const double column = std::nearbyint(double(x));
    const double row = std::nearbyint(double(y));
    const int width = vga.mode == Mode320x200x256 ? screenWidth : planarWidth;
    const int height = vga.mode == Mode320x200x256 ? screenHeight : planarHeight;
    // Written as a negated test so that a NaN coordinate, which fails every comparison, also gives
    // -1. A coordinate of -0.5 rounds to zero and is still on the screen.
    if (!(column >= 0 && column < width && row >= 0 && row < height))
        return -1;
    const size_t offset = size_t(row) * size_t(width) + size_t(column);
    return vga.mode == Mode320x200x256 ? vga.memory[offset] : vga.planes[offset];
}

void writeScreenByte(Machine& pc, uint16_t offset, int16_t value) {
    // A 16-bit offset cannot leave the 65536-byte array, so no range check is needed.
    screenMemory(pc)[offset] = uint8_t(value);
}

ScreenView screenView(Machine& pc) {
    Vga& vga = pc.vga;
    ScreenView view;
    view.dac = vga.dac.data();
    view.textColumns = vga.text.columns;
    view.textRows = vga.text.rows;
    // The view points into the machine's own arrays. A mode switch reassigns the cells and planes,
    // so take a new view after one.
    view.textCells = vga.text.cells.data();
    if (vga.mode == Mode320x200x256) {
        view.width = screenWidth;
        view.height = screenHeight;
        view.pixels = vga.memory.data();
    } else {
        view.width = vga.mode == Mode640x480x16 ? planarWidth : textModeWidth;
        view.height = vga.mode == Mode640x480x16 ? planarHeight : textModeHeight;
        view.pixels = vga.planes.data();
        // Pixels in `planes` pass through this table to a colour register: 6 leads to register
        // 0x14, brown. In 320x200 a pixel is the register number itself.
        view.attribute = vga.attribute.data();
    }
    return view;
}
