// sdl_pattern.cpp -- a known picture in a real window, for the window test
//
// Shows four quadrants of colours set through the colour-register ports in the 320x200 mode
// and prints the bytes of every key text it reads, one key a line in hex. Key "2" switches
// to the 640x480 mode with quadrants of four of its default colours. Runs until the window
// is closed; the window options (--window, --fullscreen, --mute) are the game's.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "hosts/sdl/sdl_host.h"
#include "platform/fatal.h"
#include "platform/key_reads.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "platform/vga.h"

namespace {

struct Colour {
    int index, red, green, blue;
};

// Components chosen so that the 6-to-8-bit expansion shows: 21 is 85 on the window, 42 is 170.
constexpr Colour quadrantColours[4] = {
    {1, 63, 0, 0}, {2, 0, 42, 0}, {3, 10, 21, 63}, {4, 63, 63, 21}};
// In the 640x480 mode: dark blue, green, brown (register 20 through the attributes), yellow.
constexpr int16_t planarColours[4] = {1, 2, 6, 14};

void fillQuadrants(Machine& pc, int width, int height, const int16_t colours[4]) {
    const int16_t right = int16_t(width - 1), bottom = int16_t(height - 1);
    const int16_t midX = int16_t(width / 2), midY = int16_t(height / 2);
    fillScreenBox(pc, 0, 0, int16_t(midX - 1), int16_t(midY - 1), colours[0]);
    fillScreenBox(pc, midX, 0, right, int16_t(midY - 1), colours[1]);
    fillScreenBox(pc, 0, midY, int16_t(midX - 1), bottom, colours[2]);
    fillScreenBox(pc, midX, midY, right, bottom, colours[3]);
}

void showColourPattern(Machine& pc) {
    setDisplayMode(pc, Mode320x200x256);
    int16_t indexes[4];
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const Colour& colour = quadrantColours[quadrant];
        outPort(pc, dacWriteIndexPort, colour.index);
        outPort(pc, dacDataPort, colour.red);
        outPort(pc, dacDataPort, colour.green);
        outPort(pc, dacDataPort, colour.blue);
        indexes[quadrant] = int16_t(colour.index);
    }
    fillQuadrants(pc, 320, 200, indexes);
}

void printKey(const std::string& key) {
    for (size_t at = 0; at < key.size(); ++at) {
        std::printf(at ? " %02x" : "%02x", unsigned(uint8_t(key[at])));
    }
    std::printf("\n");
    std::fflush(stdout);
}

void run(Machine& pc) {
    showColourPattern(pc);
    for (;;) {
        const std::string key = readKey(pc);
        if (key.empty())
            continue;
        printKey(key);
        if (key == "2") {
            setDisplayMode(pc, Mode640x480x16);
            fillQuadrants(pc, 640, 480, planarColours);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Result<CommandLine> parsed =
        parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed) {
        std::fprintf(stderr, "sdl_pattern: %s\n", parsed.error().c_str());
        return 2;
    }
    const CommandLine& options = parsed.value();
    Result<std::unique_ptr<Host>> host = makeSdlHost(options.window);
    if (!host) {
        std::fprintf(stderr, "sdl_pattern: %s\n", host.error().c_str());
        return 1;
    }
    Machine pc(*host.value());
    return runProgram(pc, [&] { run(pc); }).value_or(normalEndStatus);
}
