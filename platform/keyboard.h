// keyboard.h -- the keyboard's state: the type-ahead queue, the modifiers, key events
//
// Keys reach the queue as texts: one character for an ordinary key (US layout, Shift
// applied), character 0 then the PC scan code for an extended key (Up is "\0H").
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/host.h"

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
