// key_reads.cpp -- polls paced so that a loop of them costs nothing, and the waits for keys
#include "platform/key_reads.h"

#include "platform/machine.h"
#include "platform/text.h"

namespace {

constexpr double emptyPollInterval = 0.001;
// A loop that keeps finding the queue empty is waiting for a key: after this many quick polls
// it is paced at the display's refreshes instead, which no typist can outrun, so an idle
// screen costs next to no CPU.
constexpr int quickEmptyPolls = 10;

// When the next empty poll may return, given the run of empty polls before it.
double nextPollTime(Machine& pc) {
    const Keyboard& keyboard = pc.keyboard;
    if (keyboard.emptyPollRun < quickEmptyPolls)
        return keyboard.lastEmptyPoll + emptyPollInterval;
    return pc.nextRefresh;
}

// Blanks the cell before the cursor and moves the cursor there, back over a line wrap too.
void eraseLastCharacter(Machine& pc) {
    TextGrid& text = pc.vga.text;
    if (text.column > 1) {
        --text.column;
    } else if (text.row > 1) {
        --text.row;
        text.column = text.columns;
    } else {
        return;
    }
    const int row = text.row, column = text.column;
    printText(pc, " ");
    text.row = row;
    text.column = column;
}

}  // namespace

std::string readKey(Machine& pc) {
    pumpHost(pc);
    Keyboard& keyboard = pc.keyboard;
    if (keyboard.queue.empty()) {
        const bool looping = machineTime(pc) - keyboard.lastEmptyPoll < 2 * emptyPollInterval;
        keyboard.emptyPollRun = looping ? keyboard.emptyPollRun + 1 : 0;
        const double due = nextPollTime(pc);
        if (machineTime(pc) < due)
            waitUntil(pc, due);
    }
    // A key that came during the poll's sleep is returned at once.
    if (keyboard.queue.empty()) {
        keyboard.lastEmptyPoll = machineTime(pc);
        return {};
    }
    keyboard.emptyPollRun = 0;
    std::string key = std::move(keyboard.queue.front());
    keyboard.queue.pop_front();
    return key;
}

void waitKeyPress(Machine& pc) {
    pumpHost(pc);
    const uint64_t pressesBefore = pc.keyboard.presses;
    while (pc.keyboard.presses == pressesBefore)
        waitForInput(pc);
}

std::string readKeyWaiting(Machine& pc) {
    for (;;) {
        std::string key = readKey(pc);
        if (!key.empty())
            return key;
        waitForInput(pc);
    }
}

std::string readLine(Machine& pc, std::string_view prompt) {
    printText(pc, std::string(prompt) + "? ");
    std::string line;
    for (;;) {
        const std::string key = readKeyWaiting(pc);
        if (key.size() != 1)
            continue;
        if (key == enterKey)
            break;
        const char character = key[0];
        if (key == backspaceKey) {
            if (line.empty())
                continue;
            line.pop_back();
            eraseLastCharacter(pc);
        } else if (uint8_t(character) >= ' ') {
            line += character;
            printText(pc, key);
        }
    }
    newLine(pc);
    return line;
}

void waitForKey(Machine& pc, std::string_view key) {
    while (readKeyWaiting(pc) != key) {
    }
}

void flushKeyboard(Machine& pc) {
    pumpHost(pc);
    pc.keyboard.queue.clear();
}
