// pc_keys.cpp -- the gamepad's buttons as keys
#include "hosts/common/pc_keys.h"

#include "platform/pc_scan_codes.h"

namespace {

constexpr PcKey space{scanSpace, false}, enter{scanEnter, false}, escape{scanEscape, false};
constexpr PcKey up{scanUp, true}, down{scanDown, true}, left{scanLeft, true},
    right{scanRight, true};
// Scroll Lock: a key a PC queues nothing for and that changes no other key.
constexpr PcKey anyButton{0x46, false};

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
        case PadButton::Guide:
        case PadButton::LeftStick:
        case PadButton::RightStick:
        case PadButton::LeftTrigger:
        case PadButton::RightTrigger:
            return anyButton;
        default:
            return space;
    }
}
