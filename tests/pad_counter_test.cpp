// pad_counter_test.cpp -- held pad buttons counted by their key, as both hosts count them
#include "hosts/common/pad_counter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Keys = std::vector<std::string>;

// Turns events into short text such as "down 39" or "up E0 48", so a failed comparison prints
// readable keys. The repeat flag is left out of the text and checked here instead, for each event.
Keys shown(const std::vector<HostEvent>& events) {
    Keys keys;
    for (const HostEvent& event : events) {
        // A text with a two-digit code, such as "down E0 48", needs 10 characters and the
        // terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%s %s%02X",
                      event.type == HostEventType::KeyDown ? "down" : "up",
                      event.extended ? "E0 " : "", unsigned(event.scanCode));
        keys.push_back(text);
        EXPECT_FALSE(event.repeat);
    }
    return keys;
}

// Two pads and their count, as a host keeps them.
struct Pads {
    // One counter serves both pads, because a key stays down while a button on either pad holds
    // it.
    PadCounter counter;
    std::array<PadHeld, 2> pads{};
};

enum class Move { Press, Release };

struct Step {
    int pad;
    Move move;
    PadButton button;
    Keys keys;  // what comes of it
};

constexpr Move press = Move::Press, release = Move::Release;
// In the cases below the first four buttons share code 39, and Guide, the stick press and the
// trigger share 46. Start and DpadUp have keys of their own.
constexpr PadButton a = PadButton::South, b = PadButton::East, x = PadButton::West,
                    shoulder = PadButton::LeftShoulder, start = PadButton::Start,
                    up = PadButton::DpadUp, guide = PadButton::Guide, stick = PadButton::RightStick,
                    trigger = PadButton::LeftTrigger;

// Each new press sends a down, even while another button already holds the key, but the up waits
// for the last holder. With A and B pressed, key 39 has two holders: letting A go leaves one and
// sends nothing, letting B go leaves none and sends the up.
TEST(PadCounter, AKeyGoesDownAtEveryPressAndUpWithTheLastOfItsButtons) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one button", {{0, press, a, {"down 39"}}, {0, release, a, {"up 39"}}}},
        {"two face buttons of one pad",
         {{0, press, a, {"down 39"}},
          {0, press, b, {"down 39"}},
          {0, release, a, {}},
          {0, release, b, {"up 39"}}}},
        {"a shoulder and a face button, let go in the order pressed",
         {{0, press, shoulder, {"down 39"}},
          {0, press, x, {"down 39"}},
          {0, release, shoulder, {}},
          {0, press, shoulder, {"down 39"}},
          {0, release, x, {}},
          {0, release, shoulder, {"up 39"}}}},
        {"the same button on two pads",
         {{0, press, a, {"down 39"}},
          {1, press, a, {"down 39"}},
          {1, release, a, {}},
          {0, release, a, {"up 39"}}}},
        {"buttons of other keys are apart",
         {{0, press, a, {"down 39"}},
          {1, press, start, {"down 1C"}},
          {0, press, up, {"down E0 48"}},
          {0, release, a, {"up 39"}},
          {0, release, up, {"up E0 48"}},
          {1, release, start, {"up 1C"}}}},
        {"a held button pressed again, a free one let go",
         {{0, press, a, {"down 39"}},
          {0, press, a, {}},
          {0, release, b, {}},
          {1, release, a, {}},
          {0, release, a, {"up 39"}},
          {0, release, a, {}}}},
        {"Guide, a stick press and a trigger hold one key",
         {{0, press, guide, {"down 46"}},
          {1, press, trigger, {"down 46"}},
          {0, press, stick, {"down 46"}},
          {0, release, guide, {}},
          {1, release, trigger, {}},
          {0, release, stick, {"up 46"}}}},
    };
    for (const Case& c : cases) {
        // Each case starts with nothing held and nothing counted, so the rows can be reordered
        // freely.
        Pads pads;
        for (size_t at = 0; at < c.steps.size(); ++at) {
            const Step& step = c.steps[at];
            std::vector<HostEvent> events;
            PadHeld& pad = pads.pads[size_t(step.pad)];
            if (step.move == press)
                pressPadButton(pads.counter, pad, step.button, events);
            else
                releasePadButton(pads.counter, pad, step.button, events);
            // The whole list is compared, so a step with empty keys requires that no event is
            // sent.
            EXPECT_EQ(shown(events), step.keys) << c.name << ", step " << at + 1;
        }
        // Each case has to end with all its buttons let go; a new row must keep to that.
        EXPECT_TRUE(pads.pads[0].none() && pads.pads[1].none()) << c.name;
    }
}

// Each button's numeric value is its position in the set, so the order in which buttons are listed
// here is lost.
PadHeld held(std::initializer_list<PadButton> buttons) {
    PadHeld pad;
    for (const PadButton button : buttons)
        pad.set(size_t(button));
    return pad;
}

// The page reads each pad whole; a pad that is gone reads as nothing held.
TEST(PadCounter, AReadingGivesItsChangesInButtonOrderCountedWithTheOtherPads) {
    // The state carries through the whole test: each reading is compared with what the earlier
    // ones left held.
    Pads pads;
    std::vector<HostEvent> events;
    // Start is listed first, yet its key comes last, since changes follow the buttons' order and
    // not the list's.
    readPadButtons(pads.counter, pads.pads[0], held({start, b, a}), events);
    EXPECT_EQ(shown(events), (Keys{"down 39", "down 39", "down 1C"}));
    // Cleared before each reading so that the next expectation sees that reading's events alone.
    events.clear();
    readPadButtons(pads.counter, pads.pads[1], held({x}), events);
    EXPECT_EQ(shown(events), Keys{"down 39"});
    events.clear();
    readPadButtons(pads.counter, pads.pads[0], held({start, b, a}), events);
    EXPECT_EQ(shown(events), Keys{}) << "an unchanged reading";
    events.clear();
    // A and Start are gone, B stays and Up is new. A's release sends nothing, because B and the
    // second pad's X still hold key 39.
    readPadButtons(pads.counter, pads.pads[0], held({b, up}), events);
    EXPECT_EQ(shown(events), (Keys{"up 1C", "down E0 48"})) << "A let go while B holds Space";
    events.clear();
    readPadButtons(pads.counter, pads.pads[0], PadHeld{}, events);
    EXPECT_EQ(shown(events), Keys{"up E0 48"}) << "the second pad's X still holds Space";
    events.clear();
    readPadButtons(pads.counter, pads.pads[1], PadHeld{}, events);
    EXPECT_EQ(shown(events), Keys{"up 39"});
}

}  // namespace
