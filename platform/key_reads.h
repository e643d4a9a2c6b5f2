// key_reads.h -- the program's reads of the keyboard: polls, waits for keys, typed lines
//
// Every read takes the host's events into the queue first (through the machine's pump), so a
// key typed before the read is in the queue it reads.
#pragma once

#include <string>
#include <string_view>

#include "platform/keyboard.h"

struct Machine;

// Never waits for a key: the oldest key, or empty text. An empty poll sleeps so that polls
// stay at least 1 ms apart; after ten empty polls in a row, each sleeps until the display's
// next refresh. A loop waiting for a key thus costs next to no CPU and still sees a key
// within one refresh; a key that comes during the sleep is returned at once.
std::string readKey(Machine& pc);
// Returns on the next key press after the call (Shift, Ctrl and Alt too), as soon as the host
// has it; the key stays queued.
void waitKeyPress(Machine& pc);
// The oldest key; when none is queued, waits for one (a poll, then a wait that ends on input).
std::string readKeyWaiting(Machine& pc);
// Prints the prompt and "? ", reads a line with echo and Backspace up to Enter, then moves to
// the next line. Returns the line without the Enter.
std::string readLine(Machine& pc, std::string_view prompt);
// Reads keys until `key` comes; the keys before it are dropped.
void waitForKey(Machine& pc, std::string_view key);
// Empties the type-ahead queue.
void flushKeyboard(Machine& pc);
