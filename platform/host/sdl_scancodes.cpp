// sdl_scancodes.cpp -- the key position table
#include "platform/host/sdl_scancodes.h"

#include <array>

namespace {

struct KeyPlace {
    SDL_Scancode sdl;
    uint8_t scanCode;
    bool extended;
};

constexpr bool plain = false, e0 = true;

constexpr KeyPlace keyPlaces[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, plain},
    {SDL_SCANCODE_1, 0x02, plain},
    {SDL_SCANCODE_2, 0x03, plain},
    {SDL_SCANCODE_3, 0x04, plain},
    {SDL_SCANCODE_4, 0x05, plain},
    {SDL_SCANCODE_5, 0x06, plain},
    {SDL_SCANCODE_6, 0x07, plain},
    {SDL_SCANCODE_7, 0x08, plain},
    {SDL_SCANCODE_8, 0x09, plain},
    {SDL_SCANCODE_9, 0x0A, plain},
    {SDL_SCANCODE_0, 0x0B, plain},
    {SDL_SCANCODE_MINUS, 0x0C, plain},
    {SDL_SCANCODE_EQUALS, 0x0D, plain},
    {SDL_SCANCODE_BACKSPACE, 0x0E, plain},
    {SDL_SCANCODE_TAB, 0x0F, plain},
    {SDL_SCANCODE_Q, 0x10, plain},
    {SDL_SCANCODE_W, 0x11, plain},
    {SDL_SCANCODE_E, 0x12, plain},
    {SDL_SCANCODE_R, 0x13, plain},
    {SDL_SCANCODE_T, 0x14, plain},
    {SDL_SCANCODE_Y, 0x15, plain},
    {SDL_SCANCODE_U, 0x16, plain},
    {SDL_SCANCODE_I, 0x17, plain},
    {SDL_SCANCODE_O, 0x18, plain},
    {SDL_SCANCODE_P, 0x19, plain},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, plain},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, plain},
    {SDL_SCANCODE_RETURN, 0x1C, plain},
    {SDL_SCANCODE_LCTRL, 0x1D, plain},
    {SDL_SCANCODE_A, 0x1E, plain},
    {SDL_SCANCODE_S, 0x1F, plain},
    {SDL_SCANCODE_D, 0x20, plain},
    {SDL_SCANCODE_F, 0x21, plain},
    {SDL_SCANCODE_G, 0x22, plain},
    {SDL_SCANCODE_H, 0x23, plain},
    {SDL_SCANCODE_J, 0x24, plain},
    {SDL_SCANCODE_K, 0x25, plain},
    {SDL_SCANCODE_L, 0x26, plain},
    {SDL_SCANCODE_SEMICOLON, 0x27, plain},
    {SDL_SCANCODE_APOSTROPHE, 0x28, plain},
    {SDL_SCANCODE_GRAVE, 0x29, plain},
    {SDL_SCANCODE_LSHIFT, 0x2A, plain},
    {SDL_SCANCODE_BACKSLASH, 0x2B, plain},
    {SDL_SCANCODE_Z, 0x2C, plain},
    {SDL_SCANCODE_X, 0x2D, plain},
    {SDL_SCANCODE_C, 0x2E, plain},
    {SDL_SCANCODE_V, 0x2F, plain},
    {SDL_SCANCODE_B, 0x30, plain},
    {SDL_SCANCODE_N, 0x31, plain},
    {SDL_SCANCODE_M, 0x32, plain},
    {SDL_SCANCODE_COMMA, 0x33, plain},
    {SDL_SCANCODE_PERIOD, 0x34, plain},
    {SDL_SCANCODE_SLASH, 0x35, plain},
    {SDL_SCANCODE_RSHIFT, 0x36, plain},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, plain},
    {SDL_SCANCODE_LALT, 0x38, plain},
    {SDL_SCANCODE_SPACE, 0x39, plain},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, plain},
    {SDL_SCANCODE_F1, 0x3B, plain},
    {SDL_SCANCODE_F2, 0x3C, plain},
    {SDL_SCANCODE_F3, 0x3D, plain},
    {SDL_SCANCODE_F4, 0x3E, plain},
    {SDL_SCANCODE_F5, 0x3F, plain},
    {SDL_SCANCODE_F6, 0x40, plain},
    {SDL_SCANCODE_F7, 0x41, plain},
    {SDL_SCANCODE_F8, 0x42, plain},
    {SDL_SCANCODE_F9, 0x43, plain},
    {SDL_SCANCODE_F10, 0x44, plain},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, plain},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, plain},
    {SDL_SCANCODE_KP_7, 0x47, plain},
    {SDL_SCANCODE_KP_8, 0x48, plain},
    {SDL_SCANCODE_KP_9, 0x49, plain},
    {SDL_SCANCODE_KP_MINUS, 0x4A, plain},
    {SDL_SCANCODE_KP_4, 0x4B, plain},
    {SDL_SCANCODE_KP_5, 0x4C, plain},
    {SDL_SCANCODE_KP_6, 0x4D, plain},
    {SDL_SCANCODE_KP_PLUS, 0x4E, plain},
    {SDL_SCANCODE_KP_1, 0x4F, plain},
    {SDL_SCANCODE_KP_2, 0x50, plain},
    {SDL_SCANCODE_KP_3, 0x51, plain},
    {SDL_SCANCODE_KP_0, 0x52, plain},
    {SDL_SCANCODE_KP_PERIOD, 0x53, plain},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, plain},
    {SDL_SCANCODE_F11, 0x57, plain},
    {SDL_SCANCODE_F12, 0x58, plain},
    {SDL_SCANCODE_KP_ENTER, 0x1C, e0},
    {SDL_SCANCODE_RCTRL, 0x1D, e0},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, e0},
    {SDL_SCANCODE_RALT, 0x38, e0},
    {SDL_SCANCODE_HOME, 0x47, e0},
    {SDL_SCANCODE_UP, 0x48, e0},
    {SDL_SCANCODE_PAGEUP, 0x49, e0},
    {SDL_SCANCODE_LEFT, 0x4B, e0},
    {SDL_SCANCODE_RIGHT, 0x4D, e0},
    {SDL_SCANCODE_END, 0x4F, e0},
    {SDL_SCANCODE_DOWN, 0x50, e0},
    {SDL_SCANCODE_PAGEDOWN, 0x51, e0},
    {SDL_SCANCODE_INSERT, 0x52, e0},
    {SDL_SCANCODE_DELETE, 0x53, e0},
};

std::array<PcKey, SDL_NUM_SCANCODES> buildLookup() {
    std::array<PcKey, SDL_NUM_SCANCODES> lookup{};
    for (const KeyPlace& place : keyPlaces)
        lookup[place.sdl] = {place.scanCode, place.extended};
    return lookup;
}

}  // namespace

PcKey pcKeyFor(SDL_Scancode key) {
    static const std::array<PcKey, SDL_NUM_SCANCODES> lookup = buildLookup();
    if (key < 0 || key >= SDL_NUM_SCANCODES)
        return {};
    return lookup[key];
}
