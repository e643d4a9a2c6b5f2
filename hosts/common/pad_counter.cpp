// pad_counter.cpp -- presses and releases through the count of each key's held buttons
#include "hosts/common/pad_counter.h"

namespace {

// Turns button changes into key events, keeping each pad's PadHeld bits and the shared PadCounter
// in step. Presses always send a key down; a release sends a key up only when no button mapped to
// that key is still counted on any pad.
bool sameKey(PadButton a, PadButton b) {
    const PcKey first = padButtonKey(a), second = padButtonKey(b);
    return first.scanCode == second.scanCode && first.extended == second.extended;
}

bool keyStillHeld(const PadCounter& counter, PadButton button) {
    for (int other = 0; other < padButtonCount; ++other) {
        if (counter.holding[size_t(other)] > 0 && sameKey(PadButton(other), button))
            return true;
    }
    return false;
}

HostEvent padKeyEvent(HostEventType type, PadButton button) {
    const PcKey key = padButtonKey(button);
    return keyEvent(type, key.scanCode, key.extended);
}

}  // namespace

void pressPadButton(PadCounter& counter, PadHeld& pad, PadButton button,
                    std::vector<HostEvent>& events) {
    const size_t at = size_t(button);
    if (pad.test(at))
        return;
    pad.set(at);
    // Counted only when the pad's bit was clear, so each set bit adds exactly one and the matching
    // release can't take the count below zero.
    ++counter.holding[at];
    events.push_back(padKeyEvent(HostEventType::KeyDown, button));
}

void releasePadButton(PadCounter& counter, PadHeld& pad, PadButton button,
                      std::vector<HostEvent>& events) {
    const size_t at = size_t(button);
    if (!pad.test(at))
        return;
    pad.reset(at);
    --counter.holding[at];
    // Must follow the decrement, or the button would find itself still held. With South and East
    // both down as Space, releasing South sends nothing.
    if (!keyStillHeld(counter, button))
        events.push_back(padKeyEvent(HostEventType::KeyUp, button));
}

void readPadButtons(PadCounter& counter, PadHeld& pad, const PadHeld& now,
                    std::vector<HostEvent>& events) {
    // Button order shows in the events: going from South to East in one reading sends up then
    // down, but East to South sends only a down.
    for (int index = 0; index < padButtonCount; ++index) {
        const PadButton button = PadButton(index);
        if (now.test(size_t(index)))
            pressPadButton(counter, pad, button, events);
        else
            releasePadButton(counter, pad, button, events);
    }
}
