// screen_image.cpp -- rendering through the colour registers and writing image files
#include "platform/host/screen_image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string writePng(const RgbImage& image, std::FILE* file) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "PNG encoding failed";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < image.height; ++row) {
        png_write_row(png, image.rgb.data() + size_t(row) * size_t(image.width) * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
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
    for (int entry = 0; entry < 256; ++entry) {
        for (int component = 0; component < 3; ++component) {
            palette[entry][component] = expandComponent(screen.dac[entry * 3 + component]);
        }
    }
    uint8_t* out = image.rgb.data();
    const size_t count = size_t(screen.width) * size_t(screen.height);
    for (size_t at = 0; at < count; ++at, out += 3) {
        const uint8_t index = screen.pixels[at];
        const uint8_t* colour = palette[screen.attribute ? screen.attribute[index & 15] : index];
        std::memcpy(out, colour, 3);
    }
    return image;
}

std::string writeImageFile(const RgbImage& image, const std::string& path) {
    FileHandle file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return path + ": " + std::strerror(errno);
    std::string error =
        endsWith(path, ".png") ? writePng(image, file.get()) : writePpm(image, file.get());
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
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}
