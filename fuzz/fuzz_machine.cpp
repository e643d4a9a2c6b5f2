// fuzz_machine.cpp -- the fuzz targets' machine, scratch folder and checks
#include "fuzz/fuzz_machine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "hosts/headless/script.h"
#include "platform/framebuffer.h"

FuzzMachine::FuzzMachine() {
    // The host comes first because the machine is built on a reference to it. As the later member,
    // the machine is also destroyed first.
    host = std::make_unique<HeadlessHost>(idleScript(0), 12 * 3600.0);
    pc = std::make_unique<Machine>(*host);
}

const std::string& scratchFolder() {
    // Runs once, on the first call. The process id keeps fuzzers running side by side out of each
    // other's files.
    static const std::string folder = [] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("skyward-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

void writeBytesTo(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    // Zero bytes skip the write and leave an empty file; a short write aborts, so no target reads
    // a truncated input.
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

void checkNothingPastScreen(const Machine& pc) {
    const auto& memory = pc.vga.memory;
    if (!std::all_of(memory.begin() + frameBytes, memory.end(), [](uint8_t b) { return b == 0; })) {
        std::abort();
    }
}
