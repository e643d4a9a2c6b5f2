// png_file.h -- writing 8-bit RGB or RGBA pictures as PNG files
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

// Writes width * height pixels of `channels` bytes each (3: RGB, 4: RGBA), row-major, to
// `path`; a failure is "path: reason".
Status writePngFile(const std::string& path, int width, int height, int channels,
                    const uint8_t* pixels);
