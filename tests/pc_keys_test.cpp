// pc_keys_test.cpp -- what a gamepad's buttons press
#include <gtest/gtest.h>

#include "hosts/common/pc_keys.h"

namespace {

// Looks up 17 buttons one by one with padButtonKey and compares both parts of the answer, scan
// code and extended flag, with a table. Several buttons share a key, so the mapping cannot be
// turned round to find the button from a key.
TEST(PadButtons, FaceButtonsAndShouldersSteerStartGoesOnBackEndsTheRestAreScrollLock) {
    struct Case {
        PadButton button;
        uint8_t scanCode;
        bool extended;
    };
    const Case cases[] = {
        {PadButton::South, 0x39, false},        {PadButton::East, 0x39, false},
        {PadButton::West, 0x39, false},         {PadButton::North, 0x39, false},
        {PadButton::LeftShoulder, 0x39, false}, {PadButton::RightShoulder, 0x39, false},
        {PadButton::Start, 0x1C, false},        {PadButton::Back, 0x01, false},
        {PadButton::DpadUp, 0x48, true},        {PadButton::DpadDown, 0x50, true},
        {PadButton::DpadLeft, 0x4B, true},      {PadButton::DpadRight, 0x4D, true},
        {PadButton::Guide, 0x46, false},        {PadButton::LeftStick, 0x46, false},
        {PadButton::RightStick, 0x46, false},   {PadButton::LeftTrigger, 0x46, false},
        {PadButton::RightTrigger, 0x46, false},
    };
    for (const Case& c : cases) {
        const PcKey key = padButtonKey(c.button);
        // The button is streamed as its number, so a failure tells which row it came from; EXPECT
        // lets the remaining rows run.
        EXPECT_EQ(key.scanCode, c.scanCode) << int(c.button);
        EXPECT_EQ(key.extended, c.extended) << int(c.button);
    }
}

}  // namespace
