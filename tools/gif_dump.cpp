// gif_dump.cpp -- skyward-gifdump FILE [--raw OUT] [--png OUT]: a picture as the loader shows it
//
// Loads FILE on a fresh headless machine in the 320x200 mode, then writes the screen: --raw as
// its 64000 pixel bytes and the 768 colour register bytes (6-bit), --png through the registers.
// The loader's messages go to standard output; the exit status is the program's.
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/capture/image_file.h"
#include "hosts/common/screen_image.h"
#include "hosts/headless/headless_host.h"
#include "loaders/gif_loader.h"
#include "platform/fatal.h"
#include "platform/framebuffer.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "platform/vga.h"

namespace {

constexpr int usageStatus = 2;

struct Options {
    std::string picture, rawPath, pngPath;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if ((argument == "--raw" || argument == "--png") && i + 1 < argc) {
            (argument == "--raw" ? options.rawPath : options.pngPath) = argv[++i];
        } else if (options.picture.empty() && !argument.starts_with("--")) {
            options.picture = argument;
        } else {
            return false;
        }
    }
    return !options.picture.empty();
}

bool writeRaw(Machine& pc, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(pc.vga.memory.data()), frameBytes);
    out.write(reinterpret_cast<const char*>(pc.vga.dac.data()), std::streamsize(pc.vga.dac.size()));
    out.close();
    return bool(out);
}

bool writeOutputs(Machine& pc, const Options& options) {
    bool written = true;
    if (!options.rawPath.empty() && !writeRaw(pc, options.rawPath)) {
        std::fprintf(stderr, "skyward-gifdump: cannot write %s\n", options.rawPath.c_str());
        written = false;
    }
    if (!options.pngPath.empty()) {
        const Status png = writeImageFile(renderScreen(screenView(pc)), options.pngPath);
        if (!png) {
            std::fprintf(stderr, "skyward-gifdump: %s\n", png.error().c_str());
            written = false;
        }
    }
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: skyward-gifdump FILE [--raw OUT] [--png OUT]\n");
        return usageStatus;
    }
    HeadlessHost host(idleScript(0), 12 * 3600.0);
    Machine pc(host);
    setDisplayMode(pc, Mode320x200x256);
    clearScreen(pc);
    if (const std::optional<int> end =
            runProgram(pc, [&] { loadGifPicture(pc, options.picture); })) {
        return *end;
    }
    return writeOutputs(pc, options) ? 0 : 1;
}
