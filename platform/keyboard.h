// keyboard.h -- the type-ahead queue and the key reads
//
// Keys reach the queue as texts: one character for an ordinary key (US layout, Shift
// applied), character 0 then the PC scan code for an extended key (Up is "\0H").
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/host.h"

struct Machine;

constexpr size_t typeAheadLimit = 15;

// The texts of the keys the program reads.
constexpr std::string_view enterKey = "\r", escapeKey = "\x1B", spaceKey = " ", backspaceKey = "\b";

struct Keyboard {
    std::deque<std::string> queue;
    bool leftShift = false, rightShift = false, ctrl = false, alt = false;
    bool capsLock = false;
    // Key presses seen so far, modifiers and repeats included.
    uint64_t presses = 0;
    // When the last empty poll returned: empty polls are at least 1 ms apart.
    double lastEmptyPoll = -1;
    // Empty polls in a row, each right after the one before.
    int emptyPollRun = 0;
};

// Takes one key event from the host: modifiers tracked, the key's text queued (dropped when
// the queue is full).
void handleKeyEvent(Keyboard& keyboard, const HostEvent& event);
// The key text of a make code with the current modifiers, as a PC reads it; empty for the
// modifiers, the lock keys and keys that a PC does not queue.
std::string keyText(const Keyboard& keyboard, uint8_t scanCode, bool extended);

// Never waits for a key: the oldest key, or empty text. An empty poll sleeps so that polls
// stay at least 1 ms apart; after ten empty polls in a row, each sleeps until the display's
// next refresh. A loop waiting for a key thus costs next to no CPU and still sees a key
// within one refresh; a key that comes during the sleep is returned at once.
std::string readKey(Machine& pc);
// Returns on the next key press after the call (Shift, Ctrl and Alt too), at the latest at the
// display refresh after it; the key stays queued.
void waitKeyPress(Machine& pc);
// Prints the prompt and "? ", reads a line with echo and Backspace up to Enter, then moves to
// the next line. Returns the line without the Enter.
std::string readLine(Machine& pc, std::string_view prompt);
// Reads keys until `key` comes; the keys before it are dropped.
void waitForKey(Machine& pc, std::string_view key);
// Empties the type-ahead queue.
void flushKeyboard(Machine& pc);
