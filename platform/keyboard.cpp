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

// What the BIOS's keyboard table queues for the keys that Ctrl and Alt change otherwise than
// letters: the scan code in the high byte, the character in the low one (0 for an extended
// key). Alt wins over Ctrl, Ctrl over Shift, as in the BIOS.
struct ControlKeyWords {
    uint8_t scanCode;
    bool extended;
    uint16_t plain, shift, ctrl, alt;
};
constexpr ControlKeyWords controlKeys[] = {
    {scanEscape, false, 0x011B, 0x011B, 0x011B, 0x0100},
    {scanBackspace, false, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {scanTab, false, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {scanEnter, false, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {scanSpace, false, 0x3920, 0x3920, 0x3920, 0x3920},
    // Keypad Enter
    {scanEnter, true, 0xE00D, 0xE00D, 0xE00A, 0xA600},
};

std::string wordText(uint16_t word) {
    const char character = char(word & 0xFF);
    return character != 0 ? std::string(1, character) : extendedKey(uint8_t(word >> 8));
}

const ControlKeyWords* controlKey(uint8_t scanCode, bool extended) {
    for (const ControlKeyWords& key : controlKeys) {
        if (key.scanCode == scanCode && key.extended == extended)
            return &key;
    }
    return nullptr;
}

std::string controlKeyText(const Keyboard& keyboard, const ControlKeyWords& key) {
    if (keyboard.alt)
        return wordText(key.alt);
    if (keyboard.ctrl)
        return wordText(key.ctrl);
    return wordText(keyboard.leftShift || keyboard.rightShift ? key.shift : key.plain);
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

// The E0-prefixed keys: the cursor block and keypad slash (keypad Enter is a control key);
// the rest (the Windows keys, Print Screen, ...) queue nothing.
std::string extendedText(uint8_t scanCode) {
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
    if (const ControlKeyWords* key = controlKey(scanCode, extended))
        return controlKeyText(keyboard, *key);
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
