// screen_image.cpp -- rendering through the colour registers and writing image files
#include "platform/host/screen_image.h"

#include "platform/host/png_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Turns a ScreenView into RGB pixels or plain text and writes pixel images to disk. renderScreen
// looks up each pixel in a palette built from the colour registers; writeImageFile takes the
// resulting RgbImage and picks the format by the path's ending. screenText reads the text cells
// alone and needs no rendering.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string writePpm(const RgbImage& image, std::FILE* file) {
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    std::fwrite(image.rgb.data(), 1, image.rgb.size(), file);
    return {};
}

}  // namespace

RgbImage renderScreen(const ScreenView& screen) {
    RgbImage image;
    image.width = screen.width;
    image.height = screen.height;
    image.rgb.resize(size_t(screen.width) * size_t(screen.height) * 3);
    uint8_t palette[256][3];
    // The 256 colours are widened once here, so each pixel costs only a lookup and a copy.
    for (int entry = 0; entry < 256; ++entry) {
        for (int component = 0; component < 3; ++component) {
            palette[entry][component] = expandComponent(screen.dac[entry * 3 + component]);
        }
    }
    uint8_t* out = image.rgb.data();
    const size_t count = size_t(screen.width) * size_t(screen.height);
    for (size_t at = 0; at < count; ++at, out += 3) {
        const uint8_t index = screen.pixels[at];
        // With an attribute table, the pixel's low four bits pick one of its entries, and that
        // entry picks the colour; without one the pixel is the colour's index.
        const uint8_t* colour = palette[screen.attribute ? screen.attribute[index & 15] : index];
        std::memcpy(out, colour, 3);
    }
    return image;
}

std::string writeImageFile(const RgbImage& image, const std::string& path) {
    if (endsWith(path, ".png")) {
        return writePngFile(path, image.width, image.height, 3, image.rgb.data());
    }
    FileHandle file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return path + ": " + std::strerror(errno);
    std::string error = writePpm(image, file.get());
    // Writes are buffered, so a full disk may show only at the flush. It is checked here because
    // FileCloser drops the result of fclose.
    if (error.empty() && (std::fflush(file.get()) != 0 || std::ferror(file.get()))) {
        error = std::strerror(errno);
    }
    return error.empty() ? error : path + ": " + error;
}

std::string screenText(const ScreenView& screen) {
    std::string text;
    for (int row = 0; row < screen.textRows; ++row) {
        std::string line;
        for (int column = 0; column < screen.textColumns; ++column) {
            const uint8_t cell = screen.textCells[row * screen.textColumns + column];
            line += cell ? char(cell) : ' ';
        }
        // On a blank row the search gives npos, and npos + 1 is 0, so the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}
