// image_file.h -- a true-colour picture as a PNG or PPM file
#pragma once

#include <string>

#include "hosts/common/screen_image.h"
#include "platform/result.h"

// Writes a PNG for a name ending in .png, else a binary PPM; a failure is "path: reason".
Status writeImageFile(const RgbImage& image, const std::string& path);
