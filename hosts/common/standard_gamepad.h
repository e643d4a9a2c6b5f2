// standard_gamepad.h -- the browser's standard gamepad layout as pad buttons
#pragma once

#include <optional>

#include "hosts/common/pc_keys.h"

// Buttons 0 to 16 of the standard layout: face 0-3, shoulders 4-5, triggers 6-7, back 8,
// start 9, stick presses 10-11, d-pad 12-15, home 16.
constexpr int standardButtonCount = 17;

// The button at `index` of the standard layout; nullopt for indexes outside the layout.
std::optional<PadButton> standardPadButton(int index);
