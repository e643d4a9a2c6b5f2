// key_table.cpp -- the key position table and its two look-ups
#include "hosts/common/key_table.h"

#include <array>
#include <cstdint>

#include "platform/pc_scan_codes.h"

namespace {

// Maps keyboard positions, named by HID usage or by browser code string, to PC make codes. Both
// look-ups draw on the one table of these rows: the usage look-up goes through an array built from
// it on first use, the code look-up searches the rows directly. Either way, a key without a row
// comes back as a default PcKey, whose scanCode is 0.
struct KeyPlace {
    uint8_t usage;
    std::string_view code;
    PcKey key;
};

// Names for PcKey's extended flag, so that the rows below read clearly.
constexpr bool plain = false, e0 = true;

// Rows run in make code order, first the plain keys, then those with the E0 prefix. The flag is
// part of a key's identity: Numpad8 and ArrowUp share 0x48 and differ only in it. Each usage must
// stay below usageCount, since it becomes an array index unchecked. Print Screen, Pause and the
// GUI keys have no row, so they give scanCode 0.
constexpr KeyPlace keyPlaces[] = {
    {41, "Escape", {scanEscape, plain}},
    {30, "Digit1", {0x02, plain}},
    {31, "Digit2", {0x03, plain}},
    {32, "Digit3", {0x04, plain}},
    {33, "Digit4", {0x05, plain}},
    {34, "Digit5", {0x06, plain}},
    {35, "Digit6", {0x07, plain}},
    {36, "Digit7", {0x08, plain}},
    {37, "Digit8", {0x09, plain}},
    {38, "Digit9", {0x0A, plain}},
    {39, "Digit0", {0x0B, plain}},
    {45, "Minus", {0x0C, plain}},
    {46, "Equal", {0x0D, plain}},
    {42, "Backspace", {0x0E, plain}},
    {43, "Tab", {0x0F, plain}},
    {20, "KeyQ", {0x10, plain}},
    {26, "KeyW", {0x11, plain}},
    {8, "KeyE", {0x12, plain}},
    {21, "KeyR", {0x13, plain}},
    {23, "KeyT", {0x14, plain}},
    {28, "KeyY", {0x15, plain}},
    {24, "KeyU", {0x16, plain}},
    {12, "KeyI", {0x17, plain}},
    {18, "KeyO", {0x18, plain}},
    {19, "KeyP", {0x19, plain}},
    {47, "BracketLeft", {0x1A, plain}},
    {48, "BracketRight", {0x1B, plain}},
    {40, "Enter", {scanEnter, plain}},
    {224, "ControlLeft", {0x1D, plain}},
    {4, "KeyA", {0x1E, plain}},
    {22, "KeyS", {0x1F, plain}},
    {7, "KeyD", {0x20, plain}},
    {9, "KeyF", {0x21, plain}},
    {10, "KeyG", {0x22, plain}},
    {11, "KeyH", {0x23, plain}},
    {13, "KeyJ", {0x24, plain}},
    {14, "KeyK", {0x25, plain}},
    {15, "KeyL", {0x26, plain}},
    {51, "Semicolon", {0x27, plain}},
    {52, "Quote", {0x28, plain}},
    {53, "Backquote", {0x29, plain}},
    {225, "ShiftLeft", {0x2A, plain}},
    {49, "Backslash", {0x2B, plain}},
    {29, "KeyZ", {0x2C, plain}},
    {27, "KeyX", {0x2D, plain}},
    {6, "KeyC", {0x2E, plain}},
    {25, "KeyV", {0x2F, plain}},
    {5, "KeyB", {0x30, plain}},
    {17, "KeyN", {0x31, plain}},
    {16, "KeyM", {0x32, plain}},
    {54, "Comma", {0x33, plain}},
    {55, "Period", {0x34, plain}},
    {56, "Slash", {0x35, plain}},
    {229, "ShiftRight", {0x36, plain}},
    {85, "NumpadMultiply", {0x37, plain}},
    {226, "AltLeft", {0x38, plain}},
    {44, "Space", {scanSpace, plain}},
    {57, "CapsLock", {0x3A, plain}},
    {58, "F1", {0x3B, plain}},
    {59, "F2", {0x3C, plain}},
    {60, "F3", {0x3D, plain}},
    {61, "F4", {0x3E, plain}},
    {62, "F5", {0x3F, plain}},
    {63, "F6", {0x40, plain}},
    {64, "F7", {0x41, plain}},
    {65, "F8", {0x42, plain}},
    {66, "F9", {0x43, plain}},
    {67, "F10", {0x44, plain}},
    {83, "NumLock", {0x45, plain}},
    {71, "ScrollLock", {0x46, plain}},
    {95, "Numpad7", {0x47, plain}},
    {96, "Numpad8", {0x48, plain}},
    {97, "Numpad9", {0x49, plain}},
    {86, "NumpadSubtract", {0x4A, plain}},
    {92, "Numpad4", {0x4B, plain}},
    {93, "Numpad5", {0x4C, plain}},
    {94, "Numpad6", {0x4D, plain}},
    {87, "NumpadAdd", {0x4E, plain}},
    {89, "Numpad1", {0x4F, plain}},
    {90, "Numpad2", {0x50, plain}},
    {91, "Numpad3", {0x51, plain}},
    {98, "Numpad0", {0x52, plain}},
    {99, "NumpadDecimal", {0x53, plain}},
    {100, "IntlBackslash", {0x56, plain}},
    {68, "F11", {0x57, plain}},
    {69, "F12", {0x58, plain}},
    {88, "NumpadEnter", {scanEnter, e0}},
    {228, "ControlRight", {0x1D, e0}},
    {84, "NumpadDivide", {0x35, e0}},
    {230, "AltRight", {0x38, e0}},
    {74, "Home", {0x47, e0}},
    {82, "ArrowUp", {0x48, e0}},
    {75, "PageUp", {0x49, e0}},
    {80, "ArrowLeft", {0x4B, e0}},
    {79, "ArrowRight", {0x4D, e0}},
    {77, "End", {0x4F, e0}},
    {81, "ArrowDown", {0x50, e0}},
    {78, "PageDown", {0x51, e0}},
    {73, "Insert", {0x52, e0}},
    {76, "Delete", {0x53, e0}},
};

// HID usages of keyboard keys run up to Right GUI, 231.
constexpr int usageCount = 232;

std::array<PcKey, usageCount> buildUsageLookup() {
    // The braces matter: they set every entry to scanCode 0, which is what usages without a row
    // must return.
    std::array<PcKey, usageCount> lookup{};
    for (const KeyPlace& place : keyPlaces)
        lookup[place.usage] = place.key;
    return lookup;
}

}  // namespace

PcKey pcKeyForUsage(int usage) {
    // Built once, on the first call, and shared by later ones; usage 82 then gives 0x48 with E0 by
    // a single index.
    static const std::array<PcKey, usageCount> lookup = buildUsageLookup();
    // Tested while still a signed int, because a negative usage cast to size_t would become a huge
    // index.
    if (usage < 0 || usage >= usageCount)
        return {};
    return lookup[size_t(usage)];
}

// Compares whole strings, case included, row by row: "KeyA" gives 0x1E, "keya" scanCode 0. An
// empty or unknown code runs through the whole table.
PcKey pcKeyForCode(std::string_view code) {
    for (const KeyPlace& place : keyPlaces) {
        if (place.code == code)
            return place.key;
    }
    return {};
}
