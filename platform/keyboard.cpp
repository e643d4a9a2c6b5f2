// keyboard.cpp -- scan codes to key texts and the type-ahead queue
#include "platform/keyboard.h"

#include "platform/pc_scan_codes.h"

namespace {

// The BIOS's codes for F11 and F12, which it does not give their make codes.
constexpr uint8_t biosF11 = 133, biosF12 = 134;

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

std::string extendedKey(uint8_t code) {
    return std::string(1, '\0') + char(code);
}

bool isCursorBlock(uint8_t scanCode) {
    return scanCode >= scanHome && scanCode <= scanDelete && scanCode != scanKeypadMinus &&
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
    if (scanCode == scanEnter)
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
