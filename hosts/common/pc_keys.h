// pc_keys.h -- keys of the PC keyboard as hosts hand them over, and what a gamepad presses
#pragma once

#include <cstdint>

struct PcKey {
    uint8_t scanCode = 0;   // set-1 make code, 0 for a key the PC keyboard lacks
    bool extended = false;  // sent with the E0 prefix
};

// A gamepad's buttons by their place, as both SDL's game controllers and the browser's
// standard gamepad layout name them.
enum class PadButton : uint8_t {
    South,  // A on most pads
    East,
    West,
    North,
    LeftShoulder,
    RightShoulder,
    Back,  // also Select
    Start,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Guide,  // also Home
    LeftStick,
    RightStick,
    LeftTrigger,
    RightTrigger,
};

constexpr int padButtonCount = int(PadButton::RightTrigger) + 1;

// The key a button stands for: the four face buttons and the shoulders are Space, Start is
// Enter, Back is Escape, the d-pad the cursor keys. Guide, the stick presses and the
// triggers are Scroll Lock, which the game reads as no key but which is "any key" where it
// waits for one, as on the title.
PcKey padButtonKey(PadButton button);
