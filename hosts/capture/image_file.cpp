// image_file.cpp -- writing a picture as PNG or PPM
#include "hosts/capture/image_file.h"

#include <cstdio>

#include "hosts/capture/png_file.h"
#include "platform/file_handle.h"

namespace {

// Picks the picture format from the end of the path and has writeWholeFile supply the open file
// for a PPM. The comparison is exact, so a name ending in ".PNG" gets a PPM.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The pixels follow the text header as raw bytes, so rgb must hold width * height * 3 of them.
Status writePpm(const RgbImage& image, std::FILE* file) {
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    std::fwrite(image.rgb.data(), 1, image.rgb.size(), file);
    return {};
}

}  // namespace

Status writeImageFile(const RgbImage& image, const std::string& path) {
    if (endsWith(path, ".png"))
        return writePngFile(path, image.width, image.height, 3, image.rgb.data());
    return writeWholeFile(path, [&](std::FILE* file) { return writePpm(image, file); });
}
