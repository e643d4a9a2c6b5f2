// names.h -- the player names the board takes
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr size_t longestName = 16;

// `raw` with the blanks at its ends trimmed when what is left is a board name: 1 to 16
// characters, each an ASCII letter, a digit, a space or one of ".-_"; else nothing.
std::optional<std::string> boardName(std::string_view raw);
