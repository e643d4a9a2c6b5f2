// vga_test.cpp -- modes, default colours, the colour-register ports, retrace and screen access
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "hosts/common/screen_image.h"
#include "platform/framebuffer.h"
#include "platform/text.h"
#include "platform/vga.h"
#include "tests/test_support.h"

namespace {

// Long enough that no test reaches the end of the script, which would end the program.
const std::string longScript = "wait 100000\n";

using Rgb = std::array<int, 3>;

// The index is set once and the port hands out red, green and blue on successive reads, so the
// loop order is the component order. The call moves the read index, so a test that is part-way
// through its own sequence of reads must set the index again afterwards.
Rgb readEntry(Machine& pc, int entry) {
    outPort(pc, dacReadIndexPort, entry);
    Rgb rgb;
    for (int& component : rgb)
        component = inPort(pc, dacDataPort);
    return rgb;
}

// Values from 0 to 63 read back unchanged through readEntry; larger ones lose their upper bits at
// the port. The write index is left on the entry after this one.
void writeEntry(Machine& pc, int entry, Rgb rgb) {
    outPort(pc, dacWriteIndexPort, entry);
    for (const int component : rgb)
        outPort(pc, dacDataPort, component);
}

// The screen's pixel (x, y) as a host shows it, in 6-bit components.
Rgb shownColour(Machine& pc, int x, int y) {
    // Rendering goes through screenView, so the result includes the colour registers and, in the
    // 16-colour mode, the attribute mapping. The row length comes from the image and not from
    // screenWidth, which lets the helper serve both graphics modes.
    const RgbImage image = renderScreen(screenView(pc));
    const size_t at = (size_t(y) * size_t(image.width) + size_t(x)) * 3;
    Rgb rgb;
    // The image widens a 6-bit component c to (c << 2) | (c >> 4), and dropping the low two bits
    // undoes that: 42 is shown as 170, and 170 >> 2 is 42 again.
    for (int component = 0; component < 3; ++component)
        rgb[size_t(component)] = image.rgb[at + size_t(component)] >> 2;
    return rgb;
}

// A test picture in which a copy shifted by one pixel shows up: a step right adds 7 and a step
// down adds 13, modulo 251. Values stay within 0 to 250, so -1 can never be mistaken for a pixel.
uint8_t pattern(int x, int y) {
    return uint8_t((x * 7 + y * 13) % 251);
}

// Writes pixel memory directly, one byte per pixel in 320x200 layout. Call it after
// setDisplayMode, because a change of mode clears the screen.
void fillPattern(Machine& pc) {
    uint8_t* screen = screenMemory(pc);
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x)
            screen[y * screenWidth + x] = pattern(x, y);
    }
}

// The standard default palette of the 256-colour mode, 6-bit red, green and blue in hex,
// eight entries a line: the 16 EGA colours, 16 greys, nine hue ramps of 24 (blue, magenta,
// red, yellow, green, cyan and back, at three intensities and three saturations), then
// black.
constexpr const char* standard256ColourPalette[32] = {
    "000000 00002A 002A00 002A2A 2A0000 2A002A 2A1500 2A2A2A",  // 0-7
    "151515 15153F 153F15 153F3F 3F1515 3F153F 3F3F15 3F3F3F",  // 8-15
    "000000 050505 080808 0B0B0B 0E0E0E 111111 141414 181818",  // 16-23
    "1C1C1C 202020 242424 282828 2D2D2D 323232 383838 3F3F3F",  // 24-31
    "00003F 10003F 1F003F 2F003F 3F003F 3F002F 3F001F 3F0010",  // 32-39
    "3F0000 3F1000 3F1F00 3F2F00 3F3F00 2F3F00 1F3F00 103F00",  // 40-47
    "003F00 003F10 003F1F 003F2F 003F3F 002F3F 001F3F 00103F",  // 48-55
    "1F1F3F 271F3F 2F1F3F 371F3F 3F1F3F 3F1F37 3F1F2F 3F1F27",  // 56-63
    "3F1F1F 3F271F 3F2F1F 3F371F 3F3F1F 373F1F 2F3F1F 273F1F",  // 64-71
    "1F3F1F 1F3F27 1F3F2F 1F3F37 1F3F3F 1F373F 1F2F3F 1F273F",  // 72-79
    "2D2D3F 312D3F 362D3F 3A2D3F 3F2D3F 3F2D3A 3F2D36 3F2D31",  // 80-87
    "3F2D2D 3F312D 3F362D 3F3A2D 3F3F2D 3A3F2D 363F2D 313F2D",  // 88-95
    "2D3F2D 2D3F31 2D3F36 2D3F3A 2D3F3F 2D3A3F 2D363F 2D313F",  // 96-103
    "00001C 07001C 0E001C 15001C 1C001C 1C0015 1C000E 1C0007",  // 104-111
    "1C0000 1C0700 1C0E00 1C1500 1C1C00 151C00 0E1C00 071C00",  // 112-119
    "001C00 001C07 001C0E 001C15 001C1C 00151C 000E1C 00071C",  // 120-127
    "0E0E1C 110E1C 150E1C 180E1C 1C0E1C 1C0E18 1C0E15 1C0E11",  // 128-135
    "1C0E0E 1C110E 1C150E 1C180E 1C1C0E 181C0E 151C0E 111C0E",  // 136-143
    "0E1C0E 0E1C11 0E1C15 0E1C18 0E1C1C 0E181C 0E151C 0E111C",  // 144-151
    "14141C 16141C 18141C 1A141C 1C141C 1C141A 1C1418 1C1416",  // 152-159
    "1C1414 1C1614 1C1814 1C1A14 1C1C14 1A1C14 181C14 161C14",  // 160-167
    "141C14 141C16 141C18 141C1A 141C1C 141A1C 14181C 14161C",  // 168-175
    "000010 040010 080010 0C0010 100010 10000C 100008 100004",  // 176-183
    "100000 100400 100800 100C00 101000 0C1000 081000 041000",  // 184-191
    "001000 001004 001008 00100C 001010 000C10 000810 000410",  // 192-199
    "080810 0A0810 0C0810 0E0810 100810 10080E 10080C 10080A",  // 200-207
    "100808 100A08 100C08 100E08 101008 0E1008 0C1008 0A1008",  // 208-215
    "081008 08100A 08100C 08100E 081010 080E10 080C10 080A10",  // 216-223
    "0B0B10 0C0B10 0D0B10 0F0B10 100B10 100B0F 100B0D 100B0C",  // 224-231
    "100B0B 100C0B 100D0B 100F0B 10100B 0F100B 0D100B 0C100B",  // 232-239
    "0B100B 0B100C 0B100D 0B100F 0B1010 0B0F10 0B0D10 0B0C10",  // 240-247
    "000000 000000 000000 000000 000000 000000 000000 000000",  // 248-255
};

// Expects six hex digits, two per component with red first: "2A1500" becomes {42, 21, 0}.
Rgb hexColour(const std::string& hex) {
    Rgb rgb;
    for (size_t component = 0; component < 3; ++component)
        rgb[component] = std::stoi(hex.substr(component * 2, 2), nullptr, 16);
    return rgb;
}

Rgb standard256Colour(int entry) {
    const std::string line = standard256ColourPalette[entry / 8];
    return hexColour(line.substr(size_t(entry % 8) * 7, 6));
}

// The 16 colours of the EGA-compatible modes, as the screen shows them.
const Rgb standard16Colours[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                   {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                   {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                   {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// The detour through the 640x480 mode puts a different palette into the low registers, so the
// match proves that the second switch loads the table itself.
TEST(DefaultPalette, Mode320x200x256MatchesTheStandardTable) {
    TestMachine machine;
    setDisplayMode(*machine, Mode640x480x16);
    setDisplayMode(*machine, Mode320x200x256);
    for (int entry = 0; entry < 256; ++entry)
        EXPECT_EQ(readEntry(*machine, entry), standard256Colour(entry)) << entry;
}

// Each of the 16 colours goes through the attribute controller to one of 64 registers,
// which hold the colour cube of the EGA: register bits r g b R G B from the top, a small
// letter adding 21 to its component, a capital 42.
TEST(DefaultPalette, Mode640x480x16LoadsTheEgaColourCube) {
    // Colour 6 goes to register 20, binary 010100: capital R and small g, so red 42 and green 21,
    // which is brown. Colours 8 to 15 go to 56 to 63, where all three small bits are set and lift
    // each component by 21.
    const int attributes[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    TestMachine machine;
    Machine& pc = *machine;
    // Starting from the 256-colour mode leaves other values in the low 64 registers, so the cube
    // has to come from the switch that follows.
    setDisplayMode(pc, Mode320x200x256);
    setDisplayMode(pc, Mode640x480x16);
    for (int entry = 0; entry < 64; ++entry) {
        // Builds one component from its two bits. For entry 20, red is level(4, 32) = 42, green is
        // level(2, 16) = 21 and blue is level(1, 8) = 0.
        auto level = [entry](int capitalBit, int smallBit) {
            return (entry & capitalBit ? 42 : 0) + (entry & smallBit ? 21 : 0);
        };
        EXPECT_EQ(readEntry(pc, entry), (Rgb{level(4, 32), level(2, 16), level(1, 8)})) << entry;
    }
    // Checks both halves of the path a colour takes, first the register number it is mapped to and
    // then what that register holds, so a failure tells which half is wrong.
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(pc.vga.attribute[size_t(colour)], attributes[colour]) << colour;
        EXPECT_EQ(readEntry(pc, attributes[colour]), standard16Colours[colour]) << colour;
    }
}

// The 16 colours of the 640x480 mode as shown, through the attribute mapping.
TEST(DefaultPalette, Mode640x480x16ShowsTheSixteenStandardColours) {
    TestMachine machine;
    Machine& pc = *machine;
    setDisplayMode(pc, Mode640x480x16);
    // Sixteen bands of 40 pixels fill the 640 columns exactly; colour 15 covers columns 600 to
    // 639.
    for (int16_t colour = 0; colour < 16; ++colour) {
        fillScreenBox(pc, int16_t(colour * 40), 100, int16_t(colour * 40 + 39), 120, colour);
    }
    // Samples the middle of each band, well inside rows 100 to 120, so that this test does not
    // depend on how a box treats its edges.
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(shownColour(pc, colour * 40 + 20, 110), standard16Colours[colour]) << colour;
    }
}

// The nine values after a single index write run through entries 5, 6 and 7, so the test also
// covers the step to the next entry after every third component.
TEST(ColourPorts, WriteThenReadThreeComponentsPerEntry) {
    TestMachine machine;
    Machine& pc = *machine;
    // Low 8 bits reach the port, the low 6 bits are kept.
    struct Case {
        int written;
        int kept;
    };
    // Both cuts show in the values above 255: 0x1FF is first 255 and then 63, while 0x140 is first
    // 0x40 and then 0. 70 is 64 + 6 and keeps the 6.
    const Case cases[] = {{0, 0},      {63, 63},   {64, 0},  {70, 6}, {255, 63},
                          {0x1FF, 63}, {0x140, 0}, {-1, 63}, {42, 42}};
    outPort(pc, dacWriteIndexPort, 5);
    for (const Case& c : cases)
        outPort(pc, dacDataPort, c.written);
    // The read index goes back to entry 5, so nine reads meet the nine values in the order they
    // were written.
    outPort(pc, dacReadIndexPort, 5);
    for (const Case& c : cases)
        EXPECT_EQ(inPort(pc, dacDataPort), c.kept) << c.written;
}

TEST(ColourPorts, IndexesWrapAfterEntry255AndUseTheLow8Bits) {
    TestMachine machine;
    Machine& pc = *machine;
    // Six components from entry 255 on: the first three belong to 255, the other three to entry 0.
    outPort(pc, dacWriteIndexPort, 255);
    for (const int component : {1, 2, 3, 4, 5, 6})
        outPort(pc, dacDataPort, component);
    EXPECT_EQ(readEntry(pc, 255), (Rgb{1, 2, 3}));
    EXPECT_EQ(readEntry(pc, 0), (Rgb{4, 5, 6}));

    // Reading must wrap in the same way, with no index write between the two entries.
    outPort(pc, dacReadIndexPort, 255);
    std::vector<int> read;
    for (int at = 0; at < 6; ++at)
        read.push_back(inPort(pc, dacDataPort));
    EXPECT_EQ(read, (std::vector<int>{1, 2, 3, 4, 5, 6}));

    // 256 + 9 is 265, whose low 8 bits are 9, so entry 9 is the one written.
    outPort(pc, dacWriteIndexPort, 256 + 9);
    for (const int component : {7, 8, 9})
        outPort(pc, dacDataPort, component);
    EXPECT_EQ(readEntry(pc, 9), (Rgb{7, 8, 9}));
    outPort(pc, dacReadIndexPort, 256 + 9);
    EXPECT_EQ(inPort(pc, dacDataPort), 7);
}

TEST(ColourPorts, SettingAnIndexStartsAtRedAgain) {
    TestMachine machine;
    Machine& pc = *machine;
    // Known values in both entries make it visible below which components were overwritten and
    // which were left alone.
    writeEntry(pc, 20, {1, 1, 1});
    writeEntry(pc, 21, {2, 2, 2});
    // Each component takes effect as it is written: entry 20 gets its new red and keeps green and
    // blue at 1. The index write after it must also restart the component count, or 40 would land
    // in the green of entry 21.
    outPort(pc, dacWriteIndexPort, 20);
    outPort(pc, dacDataPort, 30);  // red of entry 20 only
    outPort(pc, dacWriteIndexPort, 21);
    for (const int component : {40, 41, 42})
        outPort(pc, dacDataPort, component);
    EXPECT_EQ(readEntry(pc, 20), (Rgb{30, 1, 1}));
    EXPECT_EQ(readEntry(pc, 21), (Rgb{40, 41, 42}));

    outPort(pc, dacReadIndexPort, 21);
    EXPECT_EQ(inPort(pc, dacDataPort), 40);
    outPort(pc, dacReadIndexPort, 20);  // a half-read entry does not carry over
    EXPECT_EQ(readEntry(pc, 20), (Rgb{30, 1, 1}));
}

TEST(ColourPorts, RegistersAreWhatTheScreenShows) {
    TestMachine machine;
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    writeEntry(pc, 77, {10, 20, 63});
    // Offsets count pixels row by row, so 5 * screenWidth + 3 is the pixel at column 3, row 5.
    writeScreenByte(pc, 5 * screenWidth + 3, 77);
    const RgbImage image = renderScreen(screenView(pc));
    const size_t at = (5 * size_t(screenWidth) + 3) * 3;
    // Component c is shown as (c << 2) | (c >> 4).
    EXPECT_EQ(image.rgb[at], 40);
    // 20 << 2 is 80 and 20 >> 4 adds 1. For 63 the same rule gives 252 + 3 = 255, so full
    // intensity reaches full white, while 10 has nothing to add and stays at 40.
    EXPECT_EQ(image.rgb[at + 1], 81);
    EXPECT_EQ(image.rgb[at + 2], 255);
}

// One refresh in seconds, about 0.0143 at 70.086 Hz.
double period320() {
    return 1 / refreshHz320x200;
}

TEST(Retrace, StatusBit3AlternatesAtEachEdge) {
    TestMachine machine(longScript);
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    // The mode switch has just started a refresh, which makes this moment the zero of the retrace
    // times below.
    const double start = machineTime(pc);
    // Each read that would repeat the previous value waits for the next edge instead.
    std::vector<int> bits;
    std::vector<double> times;
    // Eight reads cover four refreshes, with two edges in each: the bit set at the start of the
    // retrace, then clear at its end.
    for (int read = 0; read < 8; ++read) {
        const uint8_t status = inPort(pc, inputStatusPort);
        EXPECT_EQ(status & ~retraceBit, 0);
        bits.push_back(status & retraceBit);
        times.push_back(machineTime(pc) - start);
    }
    EXPECT_EQ(bits, (std::vector<int>{8, 0, 8, 0, 8, 0, 8, 0}));
    // Even positions hold the starts of a retrace and odd ones the ends. The starts are compared
    // with multiples of the period counted from zero, so an error that grew from frame to frame
    // would fail here.
    for (int frame = 0; frame < 4; ++frame) {
        const double retraceStart = times[size_t(2 * frame)];
        const double retraceEnd = times[size_t(2 * frame + 1)];
        EXPECT_NEAR(retraceStart, frame * period320(), 1e-9);
        EXPECT_GT(retraceEnd, retraceStart);
        EXPECT_LT(retraceEnd - retraceStart, 0.1 * period320()) << "the retrace is short";
    }
}

TEST(Retrace, AReadAfterTimeHasPassedDoesNotWait) {
    TestMachine machine(longScript);
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    EXPECT_EQ(inPort(pc, inputStatusPort), retraceBit);
    // 0.3 of a period is past the end of the retrace, which lasts less than a tenth. The bit has
    // changed since the last read, so the next read has no edge to wait for.
    waitUntil(pc, machineTime(pc) + 0.3 * period320());
    const double before = machineTime(pc);
    EXPECT_EQ(inPort(pc, inputStatusPort), 0);
    EXPECT_EQ(machineTime(pc), before);
    // After two whole periods the bit reads the same as last time, yet the read must not wait. An
    // equal value alone is no reason to wait; only a read with no edge since the one before it is
    // held up.
    waitUntil(pc, machineTime(pc) + 2 * period320());
    const double later = machineTime(pc);
    EXPECT_EQ(inPort(pc, inputStatusPort), 0) << "two edges passed, the bit is clear again";
    EXPECT_EQ(machineTime(pc), later);
}

TEST(Retrace, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
    TestMachine machine(longScript);
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    const double origin = machineTime(pc);
    // The mode switch starts a refresh: that retrace is under way and is let pass.
    waitRetrace(pc);
    const double first = machineTime(pc);
    EXPECT_NEAR(first - origin, period320(), 1e-9);
    // The wait ends as the retrace begins and not when it is over, so a caller has the whole
    // retrace ahead of it.
    EXPECT_TRUE(inRetrace(pc.vga, machineTime(pc)));

    // Called again at once, mid-retrace: only the following retrace counts.
    waitRetrace(pc);
    EXPECT_NEAR(machineTime(pc) - first, period320(), 1e-9);

    // Called between two retraces: the next one.
    const double second = machineTime(pc);
    // At 0.6 of a period the previous retrace is over, so the wait lasts only the remaining 0.4
    // and ends one full period after the second retrace.
    waitUntil(pc, second + 0.6 * period320());
    waitRetrace(pc);
    EXPECT_NEAR(machineTime(pc) - second, period320(), 1e-9);
}

TEST(Retrace, RefreshRateOfEachModeOverManyWaits) {
    struct Case {
        DisplayMode mode;
        double hz;
    };
    const Case cases[] = {{Mode320x200x256, 70.086}, {Mode640x480x16, 59.94}};
    for (const Case& c : cases) {
        TestMachine machine(longScript);
        Machine& pc = *machine;
        setDisplayMode(pc, c.mode);
        // Brings the clock to the start of a retrace, so that the 2000 waits measured next span
        // exactly 2000 periods.
        waitRetrace(pc);
        const double start = machineTime(pc);
        constexpr int waits = 2000;
        for (int wait = 0; wait < waits; ++wait)
            waitRetrace(pc);
        // 2000 refreshes take about 28.5 s at 70.086 Hz. A tolerance of 1e-6 Hz over that time
        // leaves room for well under a microsecond of drift in total.
        EXPECT_NEAR(waits / (machineTime(pc) - start), c.hz, 1e-6) << c.hz;
    }
}

// A host whose sleeps overshoot by more than a retrace lasts, as a busy real system may.
class LateHost : public HeadlessHost {
  public:
    using HeadlessHost::HeadlessHost;
    // The delay is added to a point in time, so it does not add up by itself. It would do so only
    // if a caller worked out its next target from the moment it woke.
    void sleepUntil(double when) override { HeadlessHost::sleepUntil(when + lateness); }
    static constexpr double lateness = 0.0001;
};

TEST(Retrace, AHostThatWakesLateStillSeesEveryRetrace) {
    LateHost host(idleScript(60), 0);
    Machine pc(host);
    setDisplayMode(pc, Mode320x200x256);
    waitRetrace(pc);
    const double start = machineTime(pc);
    constexpr int waits = 100;
    // A status of -1 means that the body ran to its end without the program ending. The check
    // matters because a wait that missed its retrace would take another period, and the script
    // could then run out.
    const int status = programEndStatus(pc, [&] {
        for (int wait = 0; wait < waits; ++wait)
            waitRetrace(pc);
    });
    EXPECT_EQ(status, -1) << "the waits reached the end of the script";
    // The tolerance is one single lateness for all 100 waits. Targets counted from each late
    // wake-up would drift by up to 100 * 0.0001 = 0.01 s, and a skipped retrace would cost a whole
    // period.
    EXPECT_NEAR(machineTime(pc) - start, waits * period320(), LateHost::lateness);
}

TEST(SetDisplayMode, ASwitchClearsLoadsTheDefaultsAndHomesTheCursor) {
    TestMachine machine;
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    // Taken before the register is overwritten, as the value expected after the switch back.
    const Rgb default40 = readEntry(pc, 40);
    // Pixels, a colour register, the cursor and the text cells are all disturbed here, so that
    // each later check can fail if the switch leaves its part alone.
    fillPattern(pc);
    writeEntry(pc, 40, {1, 2, 3});
    setTextCursor(pc, 5, 7);
    printText(pc, "x");

    setDisplayMode(pc, Mode640x480x16);
    EXPECT_EQ(pc.vga.mode, Mode640x480x16);
    EXPECT_EQ(readEntry(pc, 6), (Rgb{42, 42, 0})) << "register 6 of the 64-colour cube";
    EXPECT_EQ(readEntry(pc, 20), (Rgb{42, 21, 0})) << "register 20 holds brown";
    EXPECT_EQ(pc.vga.text.columns, 80);
    EXPECT_EQ(pc.vga.text.rows, 30);
    EXPECT_EQ(pc.vga.text.row, 1);
    EXPECT_EQ(pc.vga.text.column, 1);
    // Leaves marks in the 640x480 picture and moves the cursor; the switches below must remove
    // both.
    fillScreenBox(pc, 0, 0, 639, 479, 9);
    setTextCursor(pc, 3, 3);

    setDisplayMode(pc, Mode320x200x256);
    const uint8_t* screen = screenMemory(pc);
    EXPECT_TRUE(std::all_of(screen, screen + frameBytes, [](uint8_t pixel) { return pixel == 0; }));
    EXPECT_EQ(readEntry(pc, 40), default40);
    EXPECT_EQ(pc.vga.text.columns, 40);
    EXPECT_EQ(pc.vga.text.rows, 25);
    EXPECT_EQ(pc.vga.text.row, 1);
    EXPECT_EQ(pc.vga.text.column, 1);
    EXPECT_TRUE(std::all_of(pc.vga.text.cells.begin(), pc.vga.text.cells.end(),
                            [](uint8_t cell) { return cell == 0; }));

    // The picture was full of colour 9 when this mode was left, so the planes are zero only if a
    // switch clears them.
    setDisplayMode(pc, Mode640x480x16);
    EXPECT_TRUE(std::all_of(pc.vga.planes.begin(), pc.vga.planes.end(),
                            [](uint8_t pixel) { return pixel == 0; }));
}

TEST(SetDisplayMode, TheCurrentModeAgainKeepsEverything) {
    TestMachine machine;
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    fillPattern(pc);
    writeEntry(pc, 40, {1, 2, 3});
    setTextCursor(pc, 5, 7);
    printText(pc, "ab");
    // Copies and not pointers: the comparison after the call needs the contents as they were
    // before it.
    const std::vector<uint8_t> pixels(screenMemory(pc), screenMemory(pc) + frameBytes);
    const std::vector<uint8_t> cells = pc.vga.text.cells;

    setDisplayMode(pc, Mode320x200x256);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), screenMemory(pc)));
    EXPECT_EQ(readEntry(pc, 40), (Rgb{1, 2, 3}));
    EXPECT_EQ(pc.vga.text.cells, cells);
    EXPECT_EQ(pc.vga.text.row, 5);
    // Printing began at column 7 and "ab" moved the cursor on by two, to 9. A second call for the
    // current mode must not send it home.
    EXPECT_EQ(pc.vga.text.column, 9);
}

TEST(ClearScreen, ClearsPixelsAndTextButKeepsTheColours) {
    TestMachine machine;
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    fillPattern(pc);
    writeEntry(pc, 40, {1, 2, 3});
    setTextCursor(pc, 5, 7);
    printText(pc, "ab");
    clearScreen(pc);
    const uint8_t* screen = screenMemory(pc);
    EXPECT_TRUE(std::all_of(screen, screen + frameBytes, [](uint8_t pixel) { return pixel == 0; }));
    EXPECT_TRUE(std::all_of(pc.vga.text.cells.begin(), pc.vga.text.cells.end(),
                            [](uint8_t cell) { return cell == 0; }));
    // This is where clearing differs from a change of mode, which would load the default colours
    // again.
    EXPECT_EQ(readEntry(pc, 40), (Rgb{1, 2, 3}));
    EXPECT_EQ(pc.vga.text.row, 1);
    EXPECT_EQ(pc.vga.text.column, 1);
}

TEST(FillScreenBox, TheColourMustBelongToTheMode) {
    struct Case {
        DisplayMode mode;
        int16_t colour;
        bool fatal;
    };
    // The highest valid colour and the first invalid one are tried in each graphics mode, 255 and
    // 256 or 15 and 16. The start-up screen refuses even colour 0, as it has no pixels to fill.
    const Case cases[] = {
        {Mode320x200x256, 0, false}, {Mode320x200x256, 255, false}, {Mode320x200x256, 256, true},
        {Mode320x200x256, -1, true}, {Mode640x480x16, 15, false},   {Mode640x480x16, 16, true},
        {Mode640x480x16, -1, true},  {ModeStartupText, 0, true},
    };
    for (const Case& c : cases) {
        TestMachine machine;
        Machine& pc = *machine;
        setDisplayMode(pc, c.mode);
        // The helper returns the error message, or "ended with status -1" when the call came back
        // normally, so one string comparison covers both outcomes.
        const std::string outcome =
            fatalMessageOf(pc, [&] { fillScreenBox(pc, 0, 0, 3, 3, c.colour); });
        EXPECT_EQ(outcome, c.fatal ? "Illegal function call" : "ended with status -1")
            << int(c.mode) << " colour " << c.colour;
    }
}

TEST(FillScreenBox, ClipsToTheScreenOfEachMode) {
    struct Case {
        DisplayMode mode;
        int16_t x1, y1, x2, y2;
        int left, top, right, bottom;  // the pixels filled; left > right for none
    };
    // Corners may come in either order: 330 and 300 become columns 300 to 319, and -5 to 10
    // becomes rows 0 to 10. A box wholly outside must fill nothing instead of being pulled onto
    // the edge; its expected area is written 1, 0, 0, 0.
    const Case cases[] = {
        {Mode320x200x256, 330, -5, 300, 10, 300, 0, 319, 10},
        {Mode320x200x256, -1, -1, -9, -9, 1, 0, 0, 0},
        {Mode640x480x16, 700, 500, 630, 470, 630, 470, 639, 479},
        {Mode640x480x16, -20, 5, 3, 2, 0, 2, 3, 5},
        {Mode640x480x16, 640, 0, 700, 10, 1, 0, 0, 0},
        {Mode640x480x16, 0, 480, 10, 490, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TestMachine machine;
        Machine& pc = *machine;
        setDisplayMode(pc, c.mode);
        fillScreenBox(pc, c.x1, c.y1, c.x2, c.y2, 9);
        const ScreenView view = screenView(pc);
        // Wrong pixels are counted and checked once, since a 640x480 screen has 307200 of them and
        // a check for each could flood the output. The count relies on the mode switch having
        // cleared the screen to 0.
        int wrong = 0;
        for (int y = 0; y < view.height; ++y) {
            for (int x = 0; x < view.width; ++x) {
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                wrong += view.pixels[y * view.width + x] != (inside ? 9 : 0);
            }
        }
        EXPECT_EQ(wrong, 0) << c.x1 << ", " << c.y1 << " to " << c.x2 << ", " << c.y2;
    }
}

TEST(CaptureSprite, CopiesTheRectangleAsASpriteRecord) {
    TestMachine machine;
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    fillPattern(pc);
    // 29 columns by 36 rows are 1044 pixels, and the 4-byte header makes 1048. The bytes beyond
    // that keep the 0xEE filling and reveal a write past the end.
    std::vector<uint8_t> record(1100, 0xEE);
    // The bottom right corner is passed first, so the capture has to sort the corners. The
    // capacity of 1048 is an exact fit and must be accepted.
    captureSprite(pc, 282, 158, 254, 123, record.data(), 1048);
    // The header stores the width in bits, 29 * 8 = 232, and then the height in rows, each as two
    // bytes with the low one first.
    EXPECT_EQ(record[0] | record[1] << 8, 232);
    EXPECT_EQ(record[2] | record[3] << 8, 36);
    int wrong = 0;
    for (int row = 0; row < 36; ++row) {
        for (int column = 0; column < 29; ++column) {
            wrong += record[size_t(4 + row * 29 + column)] != pattern(254 + column, 123 + row);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(
        std::all_of(record.begin() + 1048, record.end(), [](uint8_t b) { return b == 0xEE; }));

    // The record draws the same picture back.
    FrameBuffer buffer;
    putSprite(buffer.data(), 254, 123, SpriteRecord{record.data()});
    // The bottom right pixel lands in its place only if the header's width and height and the
    // packing of the rows all agree.
    EXPECT_EQ(buffer.bytes[158 * 320 + 282], pattern(282, 158));
}

TEST(CaptureSprite, RefusesWhatDoesNotFitOrLiesOffTheScreen) {
    struct Case {
        const char* what;
        DisplayMode mode;
        int16_t x1, y1, x2, y2;
        int capacity;
    };
    // The first two cases fail on size alone; even a single pixel needs 5 bytes. The others claim
    // ample capacity, so that only the position or the mode can be the reason for the refusal. Row
    // 200 and column 320 are the first ones off the screen.
    const Case cases[] = {
        {"one byte short", Mode320x200x256, 254, 123, 282, 158, 1047},
        {"no room at all", Mode320x200x256, 0, 0, 0, 0, 0},
        {"left of the screen", Mode320x200x256, -1, 0, 5, 5, 100000},
        {"below the screen", Mode320x200x256, 0, 195, 5, 200, 100000},
        {"right of the screen", Mode320x200x256, 315, 0, 320, 5, 100000},
        {"the 640x480 mode", Mode640x480x16, 0, 0, 5, 5, 100000},
        {"the start-up screen", ModeStartupText, 0, 0, 5, 5, 100000},
    };
    for (const Case& c : cases) {
        TestMachine machine;
        Machine& pc = *machine;
        setDisplayMode(pc, c.mode);
        // The largest rectangle above needs 1048 bytes, so even a capture that was wrongly carried
        // out would stay inside this buffer and be reported by the check below.
        std::vector<uint8_t> record(2000, 0xEE);
        EXPECT_EQ(
            fatalMessageOf(
                pc, [&] { captureSprite(pc, c.x1, c.y1, c.x2, c.y2, record.data(), c.capacity); }),
            "Illegal function call")
            << c.what;
        // A refusal must come before the first byte is stored, header included.
        EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0xEE; }))
            << c.what;
    }
    // The opposite limit: corners are inclusive, so 0, 0 to 319, 199 is the whole screen and must
    // be accepted. Its width is 320 * 8 = 2560 bits.
    TestMachine machine;
    setDisplayMode(*machine, Mode320x200x256);
    std::vector<uint8_t> whole(4 + frameBytes);
    captureSprite(*machine, 0, 0, 319, 199, whole.data(), int(whole.size()));
    EXPECT_EQ(whole[0] | whole[1] << 8, 2560);
    EXPECT_EQ(whole[2], 200);
}

TEST(ReadScreenPixel, RoundsToTheNearestPixelTiesToEven) {
    struct Case {
        float x, y;
        int column, row;  // -1: off the screen
    };
    // Ties go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2. At the edges this
    // means that -0.5 is still row 0 and 198.5 is row 198, while 319.5 and 199.5 become 320 and
    // 200, off the screen. NaN compares false with everything, so a test that only rejects values
    // below 0 or above the limit would let it through.
    const Case cases[] = {
        {319.4f, 199.4f, 319, 199},
        {319.5f, 0, -1, 0},
        {0.5f, 0, 0, 0},
        {1.5f, 0, 2, 0},
        {2.5f, 3.5f, 2, 4},
        {-0.6f, 10, -1, 0},
        {-0.4f, 10, 0, 10},
        {10, -0.5f, 10, 0},
        {10, 198.5f, 10, 198},
        {10, 199.5f, -1, 0},
        {100.49f, 50.51f, 100, 51},
        {1e9f, 0, -1, 0},
        {0, -1e9f, -1, 0},
        {std::nanf(""), 0, -1, 0},
    };
    TestMachine machine;
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    fillPattern(pc);
    for (const Case& c : cases) {
        // Off the screen the function returns -1 and raises no error. The pattern is not evaluated
        // for those cases, so their row value is a mere filler.
        const int expected = c.column < 0 ? -1 : pattern(c.column, c.row);
        EXPECT_EQ(readScreenPixel(pc, c.x, c.y), expected) << c.x << ", " << c.y;
    }
}

TEST(ReadScreenPixel, NeedsAGraphicsMode) {
    TestMachine machine;
    // No mode has been set on this machine, so the call meets the start-up screen.
    EXPECT_EQ(fatalMessageOf(*machine, [&] { readScreenPixel(*machine, 1, 1); }),
              "Illegal function call");
}

TEST(WriteScreenByte, WritesTheLow8BitsIntoPixelMemory) {
    struct Case {
        uint16_t offset;
        int16_t value;
        int x, y;  // the pixel that changes; -1 for none
        uint8_t shown;
    };
    // Offset 320 * 3 + 4 is column 4, row 3, and 256 + 5 keeps only the 5. 63999 is the last
    // pixel; 64000 and 65535 lie behind it and must change nothing.
    const Case cases[] = {
        {0, 7, 0, 0, 7},       {63999, 9, 319, 199, 9}, {320 * 3 + 4, 256 + 5, 4, 3, 5},
        {64000, 9, -1, -1, 0}, {65535, 9, -1, -1, 0},
    };
    for (const Case& c : cases) {
        TestMachine machine;
        Machine& pc = *machine;
        setDisplayMode(pc, Mode320x200x256);
        writeScreenByte(pc, c.offset, c.value);
        const ScreenView view = screenView(pc);
        for (int at = 0; at < frameBytes; ++at) {
            // For the cases without a pixel this compares with -1 * 320 - 1 = -321, which no
            // position equals, so the whole screen is expected to stay 0.
            const bool changed = at == c.y * screenWidth + c.x;
            ASSERT_EQ(view.pixels[at], changed ? c.shown : 0) << c.offset << " at " << at;
        }
    }
}

}  // namespace
