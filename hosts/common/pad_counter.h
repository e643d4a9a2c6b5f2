// pad_counter.h -- the buttons held on every pad, counted by the key they press
//
// Several buttons press one key, on one pad or on several: the face buttons and the
// shoulders are all Space. The key goes down at every press of one of them and up only when
// the last of them is let go, in every host, so that a game played on pads records alike
// wherever it was played.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "hosts/common/pc_keys.h"
#include "platform/host.h"

// One pad's buttons that are down, by PadButton.
using PadHeld = std::bitset<padButtonCount>;

// How many pads hold each button down.
struct PadCounter {
    std::array<uint8_t, padButtonCount> holding{};
};

// `button` of the pad whose held buttons are `pad` goes down: a down of its key, though
// another button may hold the key already; nothing when the button is down already.
void pressPadButton(PadCounter& counter, PadHeld& pad, PadButton button,
                    std::vector<HostEvent>& events);
// It goes up: an up of its key once no button of any pad holds the key; nothing when the
// button was not down.
void releasePadButton(PadCounter& counter, PadHeld& pad, PadButton button,
                      std::vector<HostEvent>& events);
// A reading of a pad: its buttons go from `pad` to `now`, one after another in button
// order. A pad that is gone reads as no button held.
void readPadButtons(PadCounter& counter, PadHeld& pad, const PadHeld& now,
                    std::vector<HostEvent>& events);
