// screenshot_file.h -- the screenshot key's files: the screen as the next free skyward-NNNN.png
#pragma once

#include <string>

#include "platform/host.h"

struct SavedScreenshot {
    std::string path;   // the file written, or the one that could not be
    std::string error;  // empty on success, else "path: reason"
};

// Writes the screen through its colour registers, at its own resolution, as the first of
// skyward-0001.png to skyward-9999.png that is not in `folder` yet (the current directory
// when `folder` is empty). The name is claimed by creating the file, so no file is ever
// overwritten, also with two programs at once. A failure leaves no file behind.
SavedScreenshot saveScreenshot(const ScreenView& screen, const std::string& folder);
