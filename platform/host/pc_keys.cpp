// pc_keys.cpp -- the gamepad's buttons as keys
#include "platform/host/pc_keys.h"

namespace {

// Maps a gamepad button to the key it stands for: a set-1 make code and a flag for the E0 prefix,
// which only the arrows carry. Buttons without a case become the space bar.
constexpr PcKey space{0x39, false}, enter{0x1C, false}, escape{0x01, false};
constexpr PcKey up{0x48, true}, down{0x50, true}, left{0x4B, true}, right{0x4D, true};

}  // namespace

PcKey padButtonKey(PadButton button) {
    switch (button) {
        case PadButton::Start:
            return enter;
        case PadButton::Back:
            return escape;
        case PadButton::DpadUp:
            return up;
        case PadButton::DpadDown:
            return down;
        case PadButton::DpadLeft:
            return left;
        case PadButton::DpadRight:
            return right;
        default:
            return space;
    }
}
