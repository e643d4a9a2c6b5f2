// script.h -- the headless host's script of timed input and requests
//
// One command a line, "#" starts a comment (but "key #" presses it): wait S, key NAME,
// down NAME, up NAME, screenshot FILE, text FILE, quit. The end of the script is a quit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ScriptAction : uint8_t { KeyDown, KeyUp, Screenshot, TextDump, Quit };

struct ScriptStep {
    double time = 0;  // virtual seconds from the start
    ScriptAction action = ScriptAction::Quit;
    uint8_t scanCode = 0;
    bool extended = false;
    bool shifted = false;  // the key needs Shift held (A, !)
    std::string path;
};

struct Script {
    std::vector<ScriptStep> steps;  // in time order, ending in a Quit
};

struct ScriptKey {
    uint8_t scanCode = 0;
    bool extended = false;
    bool shifted = false;
};

// A key NAME of the script; false when there is no such key.
bool scriptKey(const std::string& name, ScriptKey& key);
// Parses a script text. On a fault returns false with "line N: reason" in `error`.
bool parseScript(const std::string& text, Script& script, std::string& error);
