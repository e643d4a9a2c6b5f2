// script.h -- the headless host's script of timed input and requests
//
// One command a line, "#" starts a comment (but "key #" presses it): wait S, key NAME,
// down NAME, up NAME, screenshot FILE, text FILE, quit. The end of the script is a quit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

enum class ScriptAction : uint8_t { KeyDown, KeyUp, Screenshot, TextDump, Quit };

struct ScriptStep {
    double time = 0;  // virtual seconds from the start
    ScriptAction action = ScriptAction::Quit;
    uint8_t scanCode = 0;
    bool extended = false;
    bool shifted = false;  // the key needs Shift held (A, !)
    std::string path;
};

// Timed steps that always end in a Quit, so a host run by a script always comes to an end
// (a fatal error report waiting for its key included).
class Script {
  public:
    // `steps` in time order; the Quit that ends them comes at `endTime`, or at the last
    // step's time if that is later.
    Script(std::vector<ScriptStep> steps, double endTime);
    const std::vector<ScriptStep>& steps() const { return steps_; }

  private:
    std::vector<ScriptStep> steps_;
};

// A script that presses nothing and ends after `seconds` of virtual time.
Script idleScript(double seconds);

struct ScriptKey {
    uint8_t scanCode = 0;
    bool extended = false;
    bool shifted = false;
};

// A key NAME of the script; false when there is no such key.
bool scriptKey(const std::string& name, ScriptKey& key);
// Parses a script text; a fault gives "line N: reason".
Result<Script> parseScript(const std::string& text);
