// gif_loader.cpp -- the picture file: its name, opening and closing, and the rejection messages
#include "loaders/gif_loader.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>

#include "loaders/byte_source.h"
#include "loaders/gif_decoder.h"
#include "platform/data_files.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/key_reads.h"
#include "platform/machine.h"
#include "platform/text.h"

namespace {

constexpr std::string_view namePrompt = "GIF file";
constexpr std::string_view defaultExtension = ".gif";

constexpr int rejectedStatus = 1;

// The file is taken in large pieces; the decoder hands out its bytes one at a time.
constexpr int32_t chunkBytes = 1 << 16;

// The open picture file and the piece of it last read.
struct PictureFile {
    PictureFile(Machine& machine, int16_t fileNumber) : pc(machine), number(fileNumber) {}
    Machine& pc;
    int16_t number;
    std::array<uint8_t, chunkBytes> chunk;
};

// The refill of the file's byte source: the next piece, empty at the end of the file.
std::span<const uint8_t> readChunk(void* context) {
    PictureFile& file = *static_cast<PictureFile*>(context);
    const int32_t got = readBytes(file.pc, file.number, file.chunk.data(), chunkBytes);
    return {file.chunk.data(), size_t(got)};
}

std::string pictureFileName(Machine& pc, const std::string& fileName) {
    std::string name = fileName;
    if (name.empty()) {
        name = readLine(pc, namePrompt);
        if (name.empty())
            endProgram(pc);
    }
    if (name.find('.') == std::string::npos)
        name += defaultExtension;
    return name;
}

// The screen goes back to the start-up text mode as the program ends, so the message is also
// written to the console.
[[noreturn]] void rejectPicture(Machine& pc, std::string_view message) {
    printText(pc, message);
    newLine(pc);
    std::printf("%.*s\n", int(message.size()), message.data());
    std::fflush(stdout);
    endProgram(pc, rejectedStatus);
}

}  // namespace

void loadGifPicture(Machine& pc, const std::string& fileName) {
    const std::string name = pictureFileName(pc, fileName);
    const int16_t number = freeFileNumber(pc);
    openInputFile(pc, dataFilePath(pc, name), number);
    const auto file = std::make_unique<PictureFile>(pc, number);
    ByteSource source = refillingSource(readChunk, file.get());
    const GifOutcome outcome = decodeGifPicture(pc, source);
    closeFile(pc, number);
    if (outcome != GifOutcome::Drawn)
        rejectPicture(pc, rejectionMessage(outcome));
}
