// gif_loader_fuzzer.cpp -- libFuzzer target: any bytes as a picture for the GIF decoder
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_machine.h"
#include "loaders/byte_source.h"
#include "loaders/gif_decoder.h"
#include "platform/framebuffer.h"
#include "platform/vga.h"

namespace {

// A screen no background fill and no picture leaves as it was; made once, as the fuzzer's
// own code runs instrumented too.
void paintPattern(Machine& pc) {
    static const std::array<uint8_t, frameBytes> pattern = [] {
        std::array<uint8_t, frameBytes> bytes{};
        for (int i = 0; i < frameBytes; ++i)
            bytes[size_t(i)] = uint8_t(i * 7 + i / screenWidth);
        return bytes;
    }();
    std::copy(pattern.begin(), pattern.end(), screenMemory(pc));
}

}  // namespace

// A rejection must leave the display, the screen and the colour registers as they were.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMachine machine;
    Machine& pc = *machine.pc;
    setDisplayMode(pc, Mode320x200x256);
    paintPattern(pc);
    const auto screenBefore = pc.vga.memory;
    const auto coloursBefore = pc.vga.dac;
    ByteSource source = memorySource({data, size});
    if (decodeGifPicture(pc, source) != GifOutcome::Drawn) {
        if (pc.vga.mode != Mode320x200x256 || pc.vga.memory != screenBefore ||
            pc.vga.dac != coloursBefore) {
            __builtin_trap();
        }
    }
    checkNothingPastScreen(pc);
    return 0;
}
