// png_file.cpp -- PNG encoding with libpng
#include "hosts/capture/png_file.h"

#include <png.h>

#include <cstdio>

#include "platform/file_handle.h"

namespace {

// Encodes rows of 8-bit pixels through libpng into a file that writeWholeFile provides. Rows must
// be packed without padding, and any channel count but 4 is declared as RGB.
Status encodePng(std::FILE* file, int width, int height, int channels, const uint8_t* pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failed allocations; libpng accepts a null png here.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return Failure{"out of memory"};
    }
    // libpng reports errors by jumping back to this point, so a failure in any later call frees
    // both structures here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Failure{"PNG encoding failed"};
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row) {
        // Widening before multiplying keeps the offset of a large picture from overflowing int.
        png_write_row(png, pixels + size_t(row) * size_t(width) * size_t(channels));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

}  // namespace

Status writePngFile(const std::string& path, int width, int height, int channels,
                    const uint8_t* pixels) {
    return writeWholeFile(
        path, [&](std::FILE* file) { return encodePng(file, width, height, channels, pixels); });
}
