// standard_gamepad_test.cpp -- the browser's standard gamepad layout as pad buttons and keys
#include "hosts/common/standard_gamepad.h"

#include <gtest/gtest.h>

namespace {

constexpr uint8_t space = 0x39, enter = 0x1C, escape = 0x01, scrollLock = 0x46;

// The key each standard index presses; 0 for an index outside the layout.
TEST(StandardGamepad, FaceAndShouldersAreSpaceStartEnterBackEscapeDpadCursorTheRestScrollLock) {
    struct Case {
        int index;
        uint8_t scanCode;
        bool extended;
    };
    const Case cases[] = {
        {0, space, false},      {1, space, false},       {2, space, false},
        {3, space, false},      {4, space, false},       {5, space, false},
        {6, scrollLock, false}, {7, scrollLock, false},  {8, escape, false},
        {9, enter, false},      {10, scrollLock, false}, {11, scrollLock, false},
        {12, 0x48, true},       {13, 0x50, true},        {14, 0x4B, true},
        {15, 0x4D, true},       {16, scrollLock, false}, {17, 0, false},
        {-1, 0, false},
    };
    for (const Case& c : cases) {
        const std::optional<PadButton> button = standardPadButton(c.index);
        if (c.scanCode == 0) {
            EXPECT_FALSE(button) << c.index;
            continue;
        }
        ASSERT_TRUE(button) << c.index;
        EXPECT_EQ(padButtonKey(*button).scanCode, c.scanCode) << c.index;
        EXPECT_EQ(padButtonKey(*button).extended, c.extended) << c.index;
    }
}

// Each index is a button of its own, so that a reading counts every button apart.
TEST(StandardGamepad, NoTwoIndexesAreOneButton) {
    for (int first = 0; first < standardButtonCount; ++first) {
        for (int second = first + 1; second < standardButtonCount; ++second)
            EXPECT_NE(*standardPadButton(first), *standardPadButton(second))
                << first << ", " << second;
    }
}

}  // namespace
