// settings.h -- the player's settings file and the folders the program keeps its things in
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/result.h"

// A settings file larger than this is refused.
inline constexpr size_t largestSettingsFile = 64 * 1024;

// What the settings file may say; each is missing when it does not.
struct Settings {
    std::optional<std::string> board;
    std::optional<std::string> name;
};

// The variables the folders come from; a missing one is empty.
struct Environment {
    std::string home;
    std::string configHome;  // XDG_CONFIG_HOME
    std::string dataHome;    // XDG_DATA_HOME
};

Environment processEnvironment();
// $XDG_CONFIG_HOME/skyward/settings, else ~/.config/skyward/settings; empty without either.
std::string settingsPath(const Environment& environment);
// $XDG_DATA_HOME/skyward/pending, else ~/.local/share/skyward/pending; empty without either.
std::string pendingFolder(const Environment& environment);

// Lines "key = value"; blank lines and those starting with # say nothing. An unknown key or a
// line of another form gives "line N: reason".
Result<Settings> parseSettings(const std::string& text);
// The settings file at `path`: none when there is no file, or "PATH: line N: reason" (or the
// system's reason, or its size).
Result<Settings> readSettings(const std::string& path);
