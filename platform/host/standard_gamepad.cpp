// standard_gamepad.cpp -- standard layout indexes to pad buttons, and button changes to keys
#include "platform/host/standard_gamepad.h"

namespace {

// Turns the difference between two snapshots of a gamepad's buttons into key events. An index is
// looked up in this table, where the position is the standard layout's index, and padButtonKey
// names the key for the button found. Nothing is remembered between calls, so the caller keeps the
// earlier snapshot.
constexpr std::optional<PadButton> layout[standardButtonCount] = {
    PadButton::South,
    PadButton::East,
    PadButton::West,
    PadButton::North,
    PadButton::LeftShoulder,
    PadButton::RightShoulder,
    std::nullopt,
    std::nullopt,  // triggers
    PadButton::Back,
    PadButton::Start,
    std::nullopt,
    std::nullopt,  // stick presses
    PadButton::DpadUp,
    PadButton::DpadDown,
    PadButton::DpadLeft,
    PadButton::DpadRight,
    std::nullopt,  // home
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
        // A button held through both snapshots gives nothing, so it makes one KeyDown and no
        // repeats.
        if (!button || before[size_t(index)] == now[size_t(index)])
            continue;
        const PcKey key = padButtonKey(*button);
        const HostEventType type =
            now[size_t(index)] ? HostEventType::KeyDown : HostEventType::KeyUp;
        events.push_back(keyEvent(type, key.scanCode, key.extended));
    }
}
