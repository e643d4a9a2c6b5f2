// sdl_scancodes_test.cpp -- SDL key positions to PC make codes, checked against SDL's keymap
#include "hosts/sdl/sdl_scancodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "platform/keyboard.h"

namespace {

// SDL's default keymap (the one of the dummy video driver) is the US layout: the keycode of
// a printable key is its unshifted character.
class SdlKeymap : public testing::Test {
  protected:
    // The driver's name has to be in the environment before SDL_InitSubSystem, which reads it to
    // choose one; the dummy driver needs no display. The keymap that the tests of this suite read
    // is set up along with the video subsystem.
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

// Each key goes through both tables: pcKeyFor turns the SDL position into a make code, and keyText
// turns that into text. The Keyboard is a default one with no modifier held, so the A key must
// give "a".
TEST_F(SdlKeymap, EveryCharacterKeyTypesWhatItsCapSays) {
    int characterKeys = 0;
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        const SDL_Scancode scancode = SDL_Scancode(code);
        const SDL_Keycode keycode = SDL_GetKeyFromScancode(scancode);
        // The four named keys have keycodes below the space (13, 27, 8 and 9), so the range alone
        // would miss them. The range stops at 126 because 127 is Delete, and SDL gives arrows,
        // function keys and keypad keys far larger keycodes.
        const bool character = keycode == SDLK_RETURN || keycode == SDLK_ESCAPE ||
                               keycode == SDLK_BACKSPACE || keycode == SDLK_TAB ||
                               (keycode >= ' ' && keycode < 127);
        // This position belongs to non-US keyboards; counted, it would upset the total of 52
        // below.
        if (!character || scancode == SDL_SCANCODE_NONUSHASH)
            continue;
        ++characterKeys;
        const PcKey key = pcKeyFor(scancode);
        ASSERT_NE(key.scanCode, 0) << SDL_GetScancodeName(scancode);
        EXPECT_EQ(keyText(Keyboard{}, key.scanCode, key.extended), std::string(1, char(keycode)))
            << SDL_GetScancodeName(scancode);
    }
    // Letters, digits, 11 punctuation keys, Space, Enter, Escape, Backspace and Tab.
    EXPECT_EQ(characterKeys, 26 + 10 + 11 + 5);
}

// The extended flag is half of a key's identity: 0x1D is left Ctrl without it and right Ctrl with
// it.
struct OtherKey {
    SDL_Scancode sdl;
    uint8_t scanCode;
    bool extended;
};

// The keys that type no character of their own, with their set-1 make codes.
constexpr OtherKey otherKeys[] = {
    {SDL_SCANCODE_F1, 0x3B, false},          {SDL_SCANCODE_F10, 0x44, false},
    {SDL_SCANCODE_F11, 0x57, false},         {SDL_SCANCODE_F12, 0x58, false},
    {SDL_SCANCODE_LSHIFT, 0x2A, false},      {SDL_SCANCODE_RSHIFT, 0x36, false},
    {SDL_SCANCODE_LCTRL, 0x1D, false},       {SDL_SCANCODE_RCTRL, 0x1D, true},
    {SDL_SCANCODE_LALT, 0x38, false},        {SDL_SCANCODE_RALT, 0x38, true},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, false},    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false},
    {SDL_SCANCODE_UP, 0x48, true},           {SDL_SCANCODE_DOWN, 0x50, true},
    {SDL_SCANCODE_LEFT, 0x4B, true},         {SDL_SCANCODE_RIGHT, 0x4D, true},
    {SDL_SCANCODE_HOME, 0x47, true},         {SDL_SCANCODE_END, 0x4F, true},
    {SDL_SCANCODE_PAGEUP, 0x49, true},       {SDL_SCANCODE_PAGEDOWN, 0x51, true},
    {SDL_SCANCODE_INSERT, 0x52, true},       {SDL_SCANCODE_DELETE, 0x53, true},
    {SDL_SCANCODE_KP_ENTER, 0x1C, true},     {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, false}, {SDL_SCANCODE_KP_MINUS, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, 0x4E, false},     {SDL_SCANCODE_KP_PERIOD, 0x53, false},
    {SDL_SCANCODE_KP_7, 0x47, false},        {SDL_SCANCODE_KP_8, 0x48, false},
    {SDL_SCANCODE_KP_0, 0x52, false},        {SDL_SCANCODE_KP_3, 0x51, false},
};

TEST(SdlScancodes, OtherKeysHaveTheirMakeCodes) {
    for (const OtherKey& other : otherKeys) {
        const PcKey key = pcKeyFor(other.sdl);
        EXPECT_EQ(key.scanCode, other.scanCode) << SDL_GetScancodeName(other.sdl);
        EXPECT_EQ(key.extended, other.extended) << SDL_GetScancodeName(other.sdl);
    }
}

TEST(SdlScancodes, NoTwoKeysShareAMakeCodeAndStrangersGetNone) {
    // The owner is looked up by make code and flag together, so Enter and the keypad's Enter, both
    // 0x1C, do not clash.
    std::map<std::pair<uint8_t, bool>, int> owners;
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        const PcKey key = pcKeyFor(SDL_Scancode(code));
        // Zero means that the key has no make code, which many positions share, so they must not
        // count as clashes.
        if (key.scanCode == 0)
            continue;
        // On a clash emplace keeps the first entry, so the failure message can name both keys.
        const auto [owner, fresh] = owners.emplace(std::pair(key.scanCode, key.extended), code);
        EXPECT_TRUE(fresh) << SDL_GetScancodeName(SDL_Scancode(code)) << " and "
                           << SDL_GetScancodeName(SDL_Scancode(owner->second));
    }
    EXPECT_EQ(pcKeyFor(SDL_SCANCODE_F13).scanCode, 0);
    EXPECT_EQ(pcKeyFor(SDL_SCANCODE_AUDIOPLAY).scanCode, 0);
    // These two values lie just outside SDL's range, one on each side, and must get no code
    // either.
    EXPECT_EQ(pcKeyFor(SDL_Scancode(-1)).scanCode, 0);
    EXPECT_EQ(pcKeyFor(SDL_NUM_SCANCODES).scanCode, 0);
}

}  // namespace
