// key_table_test.cpp -- the browser's key codes give the same PC keys as SDL's scancodes
#include "hosts/common/key_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "hosts/sdl/sdl_scancodes.h"

namespace {

// Holds two key lookups against each other: one takes the browser's code string, the other SDL's
// scancode, and both must give the same PC key. The table of pairs below is the link between them
// and is written out by hand, independent of either lookup. The first test walks it and then
// counts, so that a key known to only one side shows up. The second feeds in codes and usage
// numbers that must give no key, which is marked by a scan code of 0.
struct CodePlace {
    std::string_view code;
    SDL_Scancode sdl;
};

// Every KeyboardEvent.code of the table beside the SDL scancode of the same key.
constexpr CodePlace codePlaces[] = {
    {"Escape", SDL_SCANCODE_ESCAPE},
    {"Digit1", SDL_SCANCODE_1},
    {"Digit2", SDL_SCANCODE_2},
    {"Digit3", SDL_SCANCODE_3},
    {"Digit4", SDL_SCANCODE_4},
    {"Digit5", SDL_SCANCODE_5},
    {"Digit6", SDL_SCANCODE_6},
    {"Digit7", SDL_SCANCODE_7},
    {"Digit8", SDL_SCANCODE_8},
    {"Digit9", SDL_SCANCODE_9},
    {"Digit0", SDL_SCANCODE_0},
    {"Minus", SDL_SCANCODE_MINUS},
    {"Equal", SDL_SCANCODE_EQUALS},
    {"Backspace", SDL_SCANCODE_BACKSPACE},
    {"Tab", SDL_SCANCODE_TAB},
    {"KeyQ", SDL_SCANCODE_Q},
    {"KeyW", SDL_SCANCODE_W},
    {"KeyE", SDL_SCANCODE_E},
    {"KeyR", SDL_SCANCODE_R},
    {"KeyT", SDL_SCANCODE_T},
    {"KeyY", SDL_SCANCODE_Y},
    {"KeyU", SDL_SCANCODE_U},
    {"KeyI", SDL_SCANCODE_I},
    {"KeyO", SDL_SCANCODE_O},
    {"KeyP", SDL_SCANCODE_P},
    {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
    {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
    {"Enter", SDL_SCANCODE_RETURN},
    {"ControlLeft", SDL_SCANCODE_LCTRL},
    {"KeyA", SDL_SCANCODE_A},
    {"KeyS", SDL_SCANCODE_S},
    {"KeyD", SDL_SCANCODE_D},
    {"KeyF", SDL_SCANCODE_F},
    {"KeyG", SDL_SCANCODE_G},
    {"KeyH", SDL_SCANCODE_H},
    {"KeyJ", SDL_SCANCODE_J},
    {"KeyK", SDL_SCANCODE_K},
    {"KeyL", SDL_SCANCODE_L},
    {"Semicolon", SDL_SCANCODE_SEMICOLON},
    {"Quote", SDL_SCANCODE_APOSTROPHE},
    {"Backquote", SDL_SCANCODE_GRAVE},
    {"ShiftLeft", SDL_SCANCODE_LSHIFT},
    {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"KeyZ", SDL_SCANCODE_Z},
    {"KeyX", SDL_SCANCODE_X},
    {"KeyC", SDL_SCANCODE_C},
    {"KeyV", SDL_SCANCODE_V},
    {"KeyB", SDL_SCANCODE_B},
    {"KeyN", SDL_SCANCODE_N},
    {"KeyM", SDL_SCANCODE_M},
    {"Comma", SDL_SCANCODE_COMMA},
    {"Period", SDL_SCANCODE_PERIOD},
    {"Slash", SDL_SCANCODE_SLASH},
    {"ShiftRight", SDL_SCANCODE_RSHIFT},
    {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
    {"AltLeft", SDL_SCANCODE_LALT},
    {"Space", SDL_SCANCODE_SPACE},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK},
    {"F1", SDL_SCANCODE_F1},
    {"F2", SDL_SCANCODE_F2},
    {"F3", SDL_SCANCODE_F3},
    {"F4", SDL_SCANCODE_F4},
    {"F5", SDL_SCANCODE_F5},
    {"F6", SDL_SCANCODE_F6},
    {"F7", SDL_SCANCODE_F7},
    {"F8", SDL_SCANCODE_F8},
    {"F9", SDL_SCANCODE_F9},
    {"F10", SDL_SCANCODE_F10},
    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
    {"ScrollLock", SDL_SCANCODE_SCROLLLOCK},
    {"Numpad7", SDL_SCANCODE_KP_7},
    {"Numpad8", SDL_SCANCODE_KP_8},
    {"Numpad9", SDL_SCANCODE_KP_9},
    {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
    {"Numpad4", SDL_SCANCODE_KP_4},
    {"Numpad5", SDL_SCANCODE_KP_5},
    {"Numpad6", SDL_SCANCODE_KP_6},
    {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
    {"Numpad1", SDL_SCANCODE_KP_1},
    {"Numpad2", SDL_SCANCODE_KP_2},
    {"Numpad3", SDL_SCANCODE_KP_3},
    {"Numpad0", SDL_SCANCODE_KP_0},
    {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
    {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
    {"F11", SDL_SCANCODE_F11},
    {"F12", SDL_SCANCODE_F12},
    {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {"ControlRight", SDL_SCANCODE_RCTRL},
    {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
    {"AltRight", SDL_SCANCODE_RALT},
    {"Home", SDL_SCANCODE_HOME},
    {"ArrowUp", SDL_SCANCODE_UP},
    {"PageUp", SDL_SCANCODE_PAGEUP},
    {"ArrowLeft", SDL_SCANCODE_LEFT},
    {"ArrowRight", SDL_SCANCODE_RIGHT},
    {"End", SDL_SCANCODE_END},
    {"ArrowDown", SDL_SCANCODE_DOWN},
    {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"Insert", SDL_SCANCODE_INSERT},
    {"Delete", SDL_SCANCODE_DELETE},
};

// The checks only work together: each pair agrees and is mapped, no scancode appears twice, and
// SDL's side maps exactly as many keys as the table has rows. A key added to the SDL lookup alone
// would make 101 mapped against 100 rows and fail, so a new key needs a row here too.
TEST(KeyTable, EveryBrowserCodeIsTheKeyOfItsScancode) {
    std::set<SDL_Scancode> keys;
    for (const CodePlace& place : codePlaces) {
        const PcKey byCode = pcKeyForCode(place.code);
        const PcKey byScancode = pcKeyFor(place.sdl);
        // Two lookups that both fail would agree on 0, so a real key is demanded before the
        // comparison.
        ASSERT_NE(byCode.scanCode, 0) << place.code;
        EXPECT_EQ(byCode.scanCode, byScancode.scanCode) << place.code;
        // Some keys share a scan code and differ in this flag alone, such as Enter and the
        // keypad's Enter.
        EXPECT_EQ(byCode.extended, byScancode.extended) << place.code;
        // A set drops duplicates, so a scancode listed twice leaves it smaller than the table.
        keys.insert(place.sdl);
    }
    // Each key once, and every key that SDL maps has its code.
    EXPECT_EQ(keys.size(), std::size(codePlaces));
    int mapped = 0;
    // Goes through every number below SDL's limit, including those without a named key, and adds 1
    // for each that maps.
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
        mapped += pcKeyFor(SDL_Scancode(code)).scanCode != 0;
    EXPECT_EQ(mapped, int(std::size(codePlaces)));
}

// The strings are near misses: a wrong case ("space"), a bare prefix ("Key"), a letter too many
// ("KeyAA") and a function key past the last one in the table. The lookup therefore has to match
// the whole string exactly, and an empty one must find nothing.
TEST(KeyTable, CodesAndUsagesOutsideTheTableGiveNoKey) {
    for (const std::string_view code : {"", "F13", "MetaLeft", "space", "Key", "KeyAA"})
        EXPECT_EQ(pcKeyForCode(code).scanCode, 0) << code;
    // Usages come in as plain integers, so numbers below zero and far beyond the table must also
    // be answered with no key.
    for (const int usage : {-1, 0, 231, 232, 100000})
        EXPECT_EQ(pcKeyForUsage(usage).scanCode, 0) << usage;
}

}  // namespace
