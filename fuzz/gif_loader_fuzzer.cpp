// gif_loader_fuzzer.cpp -- libFuzzer target: any bytes as a picture file for the GIF loader
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_machine.h"
#include "loaders/gif_loader.h"
#include "platform/fatal.h"
#include "platform/program.h"
#include "platform/vga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = scratchFolder() + "/picture.gif";
    writeBytesTo(path, data, size);
    FuzzMachine machine;
    Machine& pc = *machine.pc;
    setDisplayMode(pc, Mode320x200x256);
    (void)runProgram(pc, [&] { loadGifPicture(pc, path); });
    checkNothingPastScreen(pc);
    if (!pc.files.open.empty())
        __builtin_trap();
    return 0;
}
