// ship_icon.cpp -- drawing the icon from the ship sprite, and writing it as PNG and as source
#include "tools/ship_icon.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/host/png_file.h"
#include "tools/game_art.h"

namespace {

constexpr int16_t iconHeading = 90;
constexpr uint8_t opaque = 255;
constexpr int bytesPerSourceLine = 16;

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
            if (index == backgroundColour)
                continue;
            uint8_t* out = &icon.rgba[size_t(((top + y) * shipIconSize + left + x) * 4)];
            std::memcpy(out, &palette[size_t(index) * 3], 3);
            out[3] = opaque;
        }
    }
    return icon;
}

Status writeRgbaPng(const RgbaImage& image, const std::string& path) {
    return writePngFile(path, image.width, image.height, 4, image.rgba.data());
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
