// pc_scan_codes.h -- the PC keyboard's set-1 make codes that the program names, and the
// characters of the US layout by make code
//
// Hosts hand every key over as its make code (host.h); these are the ones that code on either
// side of the seam speaks of by name. Extended keys (the cursor block, keypad Enter) are the
// same codes sent with the E0 prefix.
#pragma once

#include <array>
#include <cstdint>

constexpr uint8_t scanEscape = 0x01, scanBackspace = 0x0E, scanTab = 0x0F, scanEnter = 0x1C,
                  scanCtrl = 0x1D, scanLeftShift = 0x2A, scanRightShift = 0x36, scanAlt = 0x38,
                  scanSpace = 0x39, scanCapsLock = 0x3A, scanF1 = 0x3B, scanF10 = 0x44,
                  scanF11 = 0x57, scanF12 = 0x58;
// The cursor block: the keypad's keys without NumLock, or the same codes with E0.
constexpr uint8_t scanHome = 0x47, scanUp = 0x48, scanPageUp = 0x49, scanLeft = 0x4B,
                  scanRight = 0x4D, scanEnd = 0x4F, scanDown = 0x50, scanPageDown = 0x51,
                  scanInsert = 0x52, scanDelete = 0x53;
constexpr uint8_t scanKeypadStar = 0x37, scanKeypadMinus = 0x4A, scanKeypadPlus = 0x4E;
// The 102nd key of ISO keyboards, beside the left Shift.
constexpr uint8_t scanNonUsBackslash = 0x56;
// With E0: the keypad's slash.
constexpr uint8_t scanKeypadSlash = 0x35;

// The US layout, make codes 0x00 to 0x39: the plain and the shifted character, 0 for none.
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
