// host.h -- the seam between the virtual PC and the world outside it (a window or a script)
#pragma once

#include <cstdint>
#include <vector>

#include "platform/checkpoint.h"

// What the display shows right now, as the machine hands it to a host. Pixels are palette
// indexes; 16-colour modes go through `attribute` to the colour registers first.
struct ScreenView {
    int width = 0;
    int height = 0;
    // Width / height of the picture as a monitor shows it (4:3 for every mode).
    double aspect = 4.0 / 3.0;
    const uint8_t* pixels = nullptr;     // width * height indexes, row-major
    const uint8_t* dac = nullptr;        // 256 entries of red, green, blue, 6 bits each
    const uint8_t* attribute = nullptr;  // 16 entries, or null when pixels index the dac directly
    // The text shadow: the character printed into each cell, 0 for none.
    int textColumns = 0;
    int textRows = 0;
    const uint8_t* textCells = nullptr;
};

enum class HostEventType : uint8_t {
    KeyDown,  // a press or an auto-repeat of a key
    KeyUp,
    Quit,  // window closed, signal, end of a script: the program ends
};

struct HostEvent {
    HostEventType type = HostEventType::KeyDown;
    uint8_t scanCode = 0;   // PC set-1 make code
    bool extended = false;  // the E0-prefixed keys: cursor block, right Ctrl/Alt, ...
    bool repeat = false;    // an auto-repeat of a held key
};

// An event as a host hands it on; a quit carries no key.
inline HostEvent keyEvent(HostEventType type, uint8_t scanCode, bool extended,
                          bool repeat = false) {
    return {type, scanCode, extended, repeat};
}

// The one abstract interface of the program. Everything PC-like lives above it, in the
// machine, so both hosts share it; a host only provides time, input, pictures and sound.
class Host {
  public:
    virtual ~Host() = default;

    // Seconds on a steady clock that never goes back.
    virtual double monotonicSeconds() = 0;
    // Local time of day in seconds since midnight, with sub-second precision.
    virtual double timeOfDaySeconds() = 0;
    // Returns once monotonicSeconds() has reached `when` (at once if it has).
    virtual void sleepUntil(double when) = 0;
    // Returns once input has come (anything the next pumpEvents would hand over: a key, a pad
    // button, a close request) or monotonicSeconds() has reached `until`, whichever is first.
    virtual void awaitInput(double until) = 0;
    // Appends what happened since the last call. `screen` is the current picture, for
    // repaints, screenshots and text dumps that fall due.
    virtual void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) = 0;
    // Shows a new picture.
    virtual void present(const ScreenView& screen) = 0;
    // Sounds a square wave of `pitchHz` (0: a rest) from monotonic time `start` for `seconds`.
    virtual void playNote(double start, double pitchHz, double seconds) = 0;
    // Stops every note, sounding or scheduled.
    virtual void silence() = 0;
    // The game's state at this point of the program, for a recording to keep or a replay to
    // compare; a host that neither records nor replays ignores it.
    virtual void checkpoint(const Checkpoint&) {}
};
