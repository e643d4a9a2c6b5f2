// standard_gamepad.h -- the browser's standard gamepad layout, its buttons as PC key events
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "hosts/common/pc_keys.h"
#include "platform/host.h"

// Buttons 0 to 16 of the standard layout: face 0-3, shoulders 4-5, triggers 6-7, back 8,
// start 9, stick presses 10-11, d-pad 12-15, home 16.
constexpr int standardButtonCount = 17;

// The button at `index` of the standard layout; nullopt for the triggers, the stick presses,
// the home button and indexes outside the layout: they press no key.
std::optional<PadButton> standardPadButton(int index);

// Which buttons of one pad are down, by standard index.
using PadButtons = std::array<bool, standardButtonCount>;

// Appends a key down for every mapped button that went down from `before` to `now` and a
// key up for every one that went up, in button order; no repeats.
void padButtonEvents(const PadButtons& before, const PadButtons& now,
                     std::vector<HostEvent>& events);
