// standard_gamepad.cpp -- standard layout indexes to pad buttons
#include "hosts/common/standard_gamepad.h"

namespace {

// Turns a button index into a PadButton by table lookup. An entry's position in the array is its
// index, so the order of the entries is the mapping itself, and moving one line remaps two or more
// buttons.
constexpr PadButton layout[standardButtonCount] = {
    PadButton::South,          // 0
    PadButton::East,           // 1
    PadButton::West,           // 2
    PadButton::North,          // 3
    PadButton::LeftShoulder,   // 4
    PadButton::RightShoulder,  // 5
    PadButton::LeftTrigger,    // 6
    PadButton::RightTrigger,   // 7
    PadButton::Back,           // 8
    PadButton::Start,          // 9
    PadButton::LeftStick,      // 10
    PadButton::RightStick,     // 11
    PadButton::DpadUp,         // 12
    PadButton::DpadDown,       // 13
    PadButton::DpadLeft,       // 14
    PadButton::DpadRight,      // 15
    PadButton::Guide,          // 16, home
};

}  // namespace

std::optional<PadButton> standardPadButton(int index) {
    // The index is signed, so both ends are checked: -1 and 17 both give nullopt.
    if (index < 0 || index >= standardButtonCount)
        return std::nullopt;
    return layout[index];
}
