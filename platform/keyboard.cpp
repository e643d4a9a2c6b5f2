// keyboard.cpp -- scan codes to key texts, the type-ahead queue and the key reads
#include "platform/keyboard.h"

#include <array>

#include "platform/machine.h"
#include "platform/text.h"

namespace {

constexpr uint8_t scanLeftShift = 0x2A, scanRightShift = 0x36, scanCtrl = 0x1D, scanAlt = 0x38;
constexpr uint8_t scanCapsLock = 0x3A, scanF1 = 0x3B, scanF10 = 0x44, scanF11 = 0x57,
                  scanF12 = 0x58;
constexpr uint8_t scanKeypadHome = 0x47, scanKeypadMinus = 0x4A, scanKeypadPlus = 0x4E,
                  scanKeypadDel = 0x53;
constexpr uint8_t scanNonUsBackslash = 0x56;
// The extended keys with a text of their own: keypad Enter and keypad slash.
constexpr uint8_t scanKeypadEnter = 0x1C, scanKeypadSlash = 0x35;
constexpr uint8_t biosF11 = 133, biosF12 = 134;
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

// US layout, make codes 0x00 to 0x39: the plain and the shifted character, 0 for none.
constexpr std::array<std::array<char, 2>, 0x3A> usLayout = {{
    {0, 0},     {27, 27},    {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'},  {'5', '%'},
    {'6', '^'}, {'7', '&'},  {'8', '*'}, {'9', '('}, {'0', ')'}, {'-', '_'},  {'=', '+'},
    {8, 8},     {9, 9},      {'q', 'Q'}, {'w', 'W'}, {'e', 'E'}, {'r', 'R'},  {'t', 'T'},
    {'y', 'Y'}, {'u', 'U'},  {'i', 'I'}, {'o', 'O'}, {'p', 'P'}, {'[', '{'},  {']', '}'},
    {13, 13},   {0, 0},      {'a', 'A'}, {'s', 'S'}, {'d', 'D'}, {'f', 'F'},  {'g', 'G'},
    {'h', 'H'}, {'j', 'J'},  {'k', 'K'}, {'l', 'L'}, {';', ':'}, {'\'', '"'}, {'`', '~'},
    {0, 0},     {'\\', '|'}, {'z', 'Z'}, {'x', 'X'}, {'c', 'C'}, {'v', 'V'},  {'b', 'B'},
    {'n', 'N'}, {'m', 'M'},  {',', '<'}, {'.', '>'}, {'/', '?'}, {0, 0},      {'*', '*'},
    {0, 0},     {' ', ' '},
}};

bool isModifier(uint8_t scanCode) {
    return scanCode == scanLeftShift || scanCode == scanRightShift || scanCode == scanCtrl ||
           scanCode == scanAlt || scanCode == scanCapsLock;
}

void trackModifier(Keyboard& keyboard, uint8_t scanCode, bool down) {
    switch (scanCode) {
        case scanLeftShift:
            keyboard.leftShift = down;
            break;
        case scanRightShift:
            keyboard.rightShift = down;
            break;
        case scanCtrl:
            keyboard.ctrl = down;
            break;
        case scanAlt:
            keyboard.alt = down;
            break;
        case scanCapsLock:
            if (down)
                keyboard.capsLock = !keyboard.capsLock;
            break;
        default:
            break;
    }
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

std::string extendedKey(uint8_t code) {
    return std::string(1, '\0') + char(code);
}

bool isCursorBlock(uint8_t scanCode) {
    return scanCode >= scanKeypadHome && scanCode <= scanKeypadDel && scanCode != scanKeypadMinus &&
           scanCode != scanKeypadPlus;
}

// A key of the main block, as the layout and the modifiers make it.
std::string layoutText(const Keyboard& keyboard, const std::array<char, 2>& pair,
                       uint8_t scanCode) {
    if (pair[0] == 0)
        return {};
    if (keyboard.alt)
        return extendedKey(scanCode);
    const bool letter = pair[0] >= 'a' && pair[0] <= 'z';
    if (keyboard.ctrl && letter)
        return std::string(1, char(pair[0] - 'a' + 1));
    bool shifted = keyboard.leftShift || keyboard.rightShift;
    if (letter && keyboard.capsLock)
        shifted = !shifted;
    return std::string(1, pair[shifted ? 1 : 0]);
}

// The E0-prefixed keys: the cursor block, keypad Enter and slash; the rest (the Windows
// keys, Print Screen, ...) queue nothing.
std::string extendedText(uint8_t scanCode) {
    if (scanCode == scanKeypadEnter)
        return std::string(enterKey);
    if (scanCode == scanKeypadSlash)
        return "/";
    return isCursorBlock(scanCode) ? extendedKey(scanCode) : std::string();
}

// Keys past the main block: the function keys and the keypad, which without NumLock is the
// cursor block, its minus and plus giving their characters. The lock keys and keys the PC
// does not know queue nothing.
std::string keypadOrFunctionText(const Keyboard& keyboard, uint8_t scanCode) {
    if (scanCode >= scanF1 && scanCode <= scanF10)
        return extendedKey(scanCode);
    if (scanCode == scanF11)
        return extendedKey(biosF11);
    if (scanCode == scanF12)
        return extendedKey(biosF12);
    if (scanCode == scanKeypadMinus)
        return "-";
    if (scanCode == scanKeypadPlus)
        return "+";
    if (scanCode == scanNonUsBackslash)
        return layoutText(keyboard, {'\\', '|'}, scanCode);
    return isCursorBlock(scanCode) ? extendedKey(scanCode) : std::string();
}

}  // namespace

std::string keyText(const Keyboard& keyboard, uint8_t scanCode, bool extended) {
    if (isModifier(scanCode))
        return {};
    if (extended)
        return extendedText(scanCode);
    if (scanCode < usLayout.size())
        return layoutText(keyboard, usLayout[scanCode], scanCode);
    return keypadOrFunctionText(keyboard, scanCode);
}

void handleKeyEvent(Keyboard& keyboard, const HostEvent& event) {
    const bool down = event.type == HostEventType::KeyDown;
    if (!event.repeat)
        trackModifier(keyboard, event.scanCode, down);
    if (!down)
        return;
    ++keyboard.presses;
    std::string text = keyText(keyboard, event.scanCode, event.extended);
    if (!text.empty() && keyboard.queue.size() < typeAheadLimit) {
        keyboard.queue.push_back(std::move(text));
    }
}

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
    while (pc.keyboard.presses == pressesBefore) {
        waitUntil(pc, pc.nextRefresh);
    }
}

std::string readLine(Machine& pc, std::string_view prompt) {
    printText(pc, std::string(prompt) + "? ");
    std::string line;
    for (;;) {
        const std::string key = readKey(pc);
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
    while (readKey(pc) != key) {
    }
}

void flushKeyboard(Machine& pc) {
    pumpHost(pc);
    pc.keyboard.queue.clear();
}
