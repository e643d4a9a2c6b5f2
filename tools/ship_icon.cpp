// ship_icon.cpp -- drawing the icon from the ship sprite, and writing it as PNG and as source
#include "tools/ship_icon.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/game_art.h"

namespace {

constexpr int16_t iconHeading = 90;
constexpr uint8_t opaque = 255;
constexpr int bytesPerSourceLine = 16;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string encodePng(const RgbaImage& image, std::FILE* file) {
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
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < image.height; ++row)
        png_write_row(png, image.rgba.data() + size_t(row) * size_t(image.width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

}  // namespace

RgbaImage shipIcon() {
    const ShipSprite ship = renderShip(iconHeading);
    const std::array<uint8_t, 768> palette = gamePalette();
    const int block = shipIconSize / std::max(ship.width, ship.height);
    const int left = (shipIconSize - ship.width * block) / 2;
    const int top = (shipIconSize - ship.height * block) / 2;
    RgbaImage icon{shipIconSize, shipIconSize,
                   std::vector<uint8_t>(size_t(shipIconSize * shipIconSize * 4), 0)};
    for (int y = 0; y < ship.height * block; ++y) {
        for (int x = 0; x < ship.width * block; ++x) {
            const uint8_t index = ship.pixels[size_t((y / block) * ship.width + x / block)];
            if (index == artBlack)
                continue;
            uint8_t* out = &icon.rgba[size_t(((top + y) * shipIconSize + left + x) * 4)];
            std::memcpy(out, &palette[size_t(index) * 3], 3);
            out[3] = opaque;
        }
    }
    return icon;
}

std::string writeRgbaPng(const RgbaImage& image, const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return path + ": " + std::strerror(errno);
    std::string error = encodePng(image, file.get());
    if (error.empty() && (std::fflush(file.get()) != 0 || std::ferror(file.get())))
        error = std::strerror(errno);
    return error.empty() ? error : path + ": " + error;
}

std::string windowIconSource(const RgbaImage& image) {
    std::string text =
        "// window_icon.cpp -- made by skyward-assets: the window's icon, the ship at heading "
        "90\n#include \"platform/host/window_icon.h\"\n\nnamespace {\n\nconst uint8_t "
        "pixels[] = {";
    char byte[16];
    for (size_t at = 0; at < image.rgba.size(); ++at) {
        std::snprintf(byte, sizeof byte, "%s%u,", at % bytesPerSourceLine ? " " : "\n    ",
                      unsigned(image.rgba[at]));
        text += byte;
    }
    text += "\n};\n\n}  // namespace\n\nconst WindowIcon windowIcon = {" +
            std::to_string(image.width) + ", " + std::to_string(image.height) + ", pixels};\n";
    return text;
}
