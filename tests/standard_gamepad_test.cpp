// standard_gamepad_test.cpp -- the browser's standard gamepad buttons as key presses
#include "hosts/common/standard_gamepad.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint8_t space = 0x39, enter = 0x1C, escape = 0x01;

// The key each standard index presses, 0 for none.
TEST(StandardGamepad, FaceAndShouldersAreSpaceStartEnterBackEscapeDpadCursor) {
    struct Case {
        int index;
        uint8_t scanCode;
        bool extended;
    };
    const Case cases[] = {
        {0, space, false},  {1, space, false}, {2, space, false}, {3, space, false},
        {4, space, false},  {5, space, false}, {6, 0, false},     {7, 0, false},
        {8, escape, false}, {9, enter, false}, {10, 0, false},    {11, 0, false},
        {12, 0x48, true},   {13, 0x50, true},  {14, 0x4B, true},  {15, 0x4D, true},
        {16, 0, false},     {17, 0, false},    {-1, 0, false},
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

TEST(StandardGamepad, OnlyChangesOfMappedButtonsGiveEventsInButtonOrder) {
    PadButtons before{}, now{};
    before[0] = true;  // A held: no event
    now[0] = true;
    now[9] = true;     // Start pressed
    before[8] = true;  // Back released
    now[6] = true;     // a trigger: no key
    now[13] = true;    // d-pad down pressed
    std::vector<HostEvent> events;
    padButtonEvents(before, now, events);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, HostEventType::KeyUp);
    EXPECT_EQ(events[0].scanCode, escape);
    EXPECT_EQ(events[1].type, HostEventType::KeyDown);
    EXPECT_EQ(events[1].scanCode, enter);
    EXPECT_EQ(events[2].type, HostEventType::KeyDown);
    EXPECT_EQ(events[2].scanCode, 0x50);
    EXPECT_TRUE(events[2].extended);
    for (const HostEvent& event : events)
        EXPECT_FALSE(event.repeat);
    events.clear();
    padButtonEvents(now, now, events);
    EXPECT_TRUE(events.empty());
}

}  // namespace
