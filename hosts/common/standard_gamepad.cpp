// standard_gamepad.cpp -- standard layout indexes to pad buttons, and button changes to keys
#include "hosts/common/standard_gamepad.h"

namespace {

constexpr std::optional<PadButton> layout[standardButtonCount] = {
    PadButton::South,          // 0
    PadButton::East,           // 1
    PadButton::West,           // 2
    PadButton::North,          // 3
    PadButton::LeftShoulder,   // 4
    PadButton::RightShoulder,  // 5
    std::nullopt,              // 6, left trigger
    std::nullopt,              // 7, right trigger
    PadButton::Back,           // 8
    PadButton::Start,          // 9
    std::nullopt,              // 10, left stick press
    std::nullopt,              // 11, right stick press
    PadButton::DpadUp,         // 12
    PadButton::DpadDown,       // 13
    PadButton::DpadLeft,       // 14
    PadButton::DpadRight,      // 15
    std::nullopt,              // 16, home
};

}  // namespace

std::optional<PadButton> standardPadButton(int index) {
    if (index < 0 || index >= standardButtonCount)
        return std::nullopt;
    return layout[index];
}

void padButtonEvents(const PadButtons& before, const PadButtons& now,
                     std::vector<HostEvent>& events) {
    for (int index = 0; index < standardButtonCount; ++index) {
        const std::optional<PadButton> button = standardPadButton(index);
        if (!button || before[size_t(index)] == now[size_t(index)])
            continue;
        const PcKey key = padButtonKey(*button);
        const HostEventType type =
            now[size_t(index)] ? HostEventType::KeyDown : HostEventType::KeyUp;
        events.push_back(keyEvent(type, key.scanCode, key.extended));
    }
}
