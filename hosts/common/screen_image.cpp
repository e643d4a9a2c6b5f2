// screen_image.cpp -- rendering through the colour registers, and the text shadow
#include "hosts/common/screen_image.h"

#include <array>

namespace {

// Turns a ScreenView into 32-bit pixels, packed RGB bytes or plain text. The colours of all 256
// pixel values are worked out once per picture, so each pixel is then a single look-up;
// renderScreen() reuses that path and drops the alpha byte.
constexpr uint32_t opaque = 0xFF000000;

// A 6-bit register component as an 8-bit intensity.
uint32_t expandComponent(uint8_t component) {
    // Repeating the top two bits in the low ones stretches 0..63 over 0..255: 63 gives 252 + 3 =
    // 255, and 32 gives 128 + 2 = 130.
    return uint32_t((component << 2) | (component >> 4));
}

// The colour each pixel index shows: through the attribute registers in the 16-colour
// modes, then the colour registers.
std::array<uint32_t, 256> screenColours(const ScreenView& screen) {
    std::array<uint32_t, 256> colours;
    for (int index = 0; index < 256; ++index) {
        // Without an attribute table the pixel value is the colour register itself. With one, only
        // the low four bits count, so index 17 shows the same colour as 1.
        const int entry = screen.attribute ? screen.attribute[index & 15] : index;
        const uint8_t* rgb = screen.dac + entry * 3;
        colours[size_t(index)] = opaque | expandComponent(rgb[0]) << 16 |
                                 expandComponent(rgb[1]) << 8 | expandComponent(rgb[2]);
    }
    return colours;
}

}  // namespace

void renderScreenPixels(const ScreenView& screen, void* pixels, int pitch) {
    const std::array<uint32_t, 256> colours = screenColours(screen);
    for (int row = 0; row < screen.height; ++row) {
        const uint8_t* in = screen.pixels + size_t(row) * size_t(screen.width);
        // pitch is in bytes and may exceed the row's width, so the step is made on a byte pointer
        // before the cast.
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + row * pitch);
        for (int column = 0; column < screen.width; ++column)
            out[column] = colours[in[column]];
    }
}

RgbImage renderScreen(const ScreenView& screen) {
    const size_t count = size_t(screen.width) * size_t(screen.height);
    std::vector<uint32_t> pixels(count);
    renderScreenPixels(screen, pixels.data(), screen.width * int(sizeof(uint32_t)));
    RgbImage image;
    image.width = screen.width;
    image.height = screen.height;
    image.rgb.resize(count * 3);
    uint8_t* out = image.rgb.data();
    for (const uint32_t pixel : pixels) {
        *out++ = uint8_t(pixel >> 16);
        *out++ = uint8_t(pixel >> 8);
        *out++ = uint8_t(pixel);
    }
    return image;
}

std::string screenText(const ScreenView& screen) {
    std::string text;
    for (int row = 0; row < screen.textRows; ++row) {
        std::string line;
        for (int column = 0; column < screen.textColumns; ++column) {
            const uint8_t cell = screen.textCells[row * screen.textColumns + column];
            // A zero cell would put a NUL into the string, so it becomes a space.
            line += cell ? char(cell) : ' ';
        }
        // On a blank row the search gives npos, and adding 1 wraps to 0, so the whole line is
        // erased and only its newline remains.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}
