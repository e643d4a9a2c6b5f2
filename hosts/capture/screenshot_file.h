// screenshot_file.h -- the screenshot key's files: the screen as the next free skyward-NNNN.png
#pragma once

#include <string>

#include "platform/host.h"
#include "platform/result.h"

// Writes the screen through its colour registers, at its own resolution, as the first of
// skyward-0001.png to skyward-9999.png that is not in `folder` yet (the current directory
// when `folder` is empty). The name is claimed by creating the file, so no file is ever
// overwritten, also with two programs at once. Gives the path written; a failure, "path:
// reason", leaves no file behind.
Result<std::string> saveScreenshot(const ScreenView& screen, const std::string& folder);
