// script.cpp -- reading the headless host's script
#include "platform/host/script.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>

namespace {

// Characters that a US keyboard types, by scan code: plain, then shifted.
constexpr const char* plainRow = "\0\0331234567890-=\0\0qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm,./";
// The index is the scan code, the same in both rows: 0x1E is 'a' in one and 'A' in the other. A
// NUL holds the place of a key that types nothing here.
constexpr const char* shiftedRow = "\0\0!@#$%^&*()_+\0\0QWERTYUIOP{}\0\0ASDFGHJKL:\"~\0|ZXCVBNM<>?";
// One past 0x35, the code of '/'. The rows contain NULs, so strlen could not give this.
constexpr int rowLength = 0x36;

const std::map<std::string, ScriptKey>& namedKeys() {
    static const std::map<std::string, ScriptKey> keys = {
        {"Enter", {0x1C}},      {"Escape", {0x01}},     {"Space", {0x39}},
        {"Backspace", {0x0E}},  {"Tab", {0x0F}},        {"Up", {0x48, true}},
        {"Down", {0x50, true}}, {"Left", {0x4B, true}}, {"Right", {0x4D, true}},
        {"Home", {0x47, true}}, {"End", {0x4F, true}},  {"PgUp", {0x49, true}},
        {"PgDn", {0x51, true}}, {"Ins", {0x52, true}},  {"Del", {0x53, true}},
        {"F1", {0x3B}},         {"F2", {0x3C}},         {"F3", {0x3D}},
        {"F4", {0x3E}},         {"F5", {0x3F}},         {"F6", {0x40}},
        {"F7", {0x41}},         {"F8", {0x42}},         {"F9", {0x43}},
        {"F10", {0x44}},        {"F11", {0x57}},        {"F12", {0x58}},
        {"LShift", {0x2A}},     {"RShift", {0x36}},     {"LCtrl", {0x1D}},
        {"LAlt", {0x38}},
    };
    return keys;
}

bool parseSeconds(const std::string& text, double& seconds) {
    std::istringstream in(text);
    in >> seconds;
    // Reaching the end of the text means that nothing follows the number: "1.5" passes, "1.5s"
    // does not.
    return in && in.eof() && std::isfinite(seconds) && seconds >= 0;
}

// "#" starts a comment, except where it stands alone as the key of key, down or up.
std::string withoutComment(const std::string& line) {
    std::istringstream words(line);
    std::string command, argument;
    words >> command >> argument;
    const bool hashKey =
        (command == "key" || command == "down" || command == "up") && argument == "#";
    // For such a key the search starts after its own "#", so "key # # note" is cut to "key # ",
    // while "key #" stays whole.
    const size_t hash = line.find('#', hashKey ? line.find('#') + 1 : 0);
    return hash == std::string::npos ? line : line.substr(0, hash);
}

}  // namespace

bool scriptKey(const std::string& name, ScriptKey& key) {
    const auto named = namedKeys().find(name);
    if (named != namedKeys().end()) {
        key = named->second;
        return true;
    }
    // A NUL would match the places of keys without a character.
    if (name.size() != 1 || name[0] == '\0')
        return false;
    // Starts at 2 to skip the NUL and the escape character at the front of the plain row; Escape
    // goes by its name.
    for (int code = 2; code < rowLength; ++code) {
        if (plainRow[code] == name[0] || shiftedRow[code] == name[0]) {
            // '%' is found in the shifted row at 6, the place of '5', and gives scan code 6 with
            // the shifted flag set.
            key = {uint8_t(code), false, shiftedRow[code] == name[0]};
            return true;
        }
    }
    return false;
}

Script::Script(std::vector<ScriptStep> steps, double endTime) : steps_(std::move(steps)) {
    ScriptStep end;
    end.action = ScriptAction::Quit;
    // The closing Quit never comes before the last step, so it keeps the times in order even when
    // endTime is earlier.
    end.time = steps_.empty() ? endTime : std::max(endTime, steps_.back().time);
    steps_.push_back(end);
}

Script idleScript(double seconds) {
    // Without steps, the Quit added by the constructor is the only one, and it comes after the
    // given seconds.
    return Script({}, seconds);
}

Result<Script> parseScript(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    double time = 0;
    int lineNumber = 0;
    std::vector<ScriptStep> steps;
    while (std::getline(lines, line)) {
        ++lineNumber;
        std::istringstream words(withoutComment(line));
        std::string command, argument, extra;
        // Blank lines and lines with only a comment end here, but they have been counted for the
        // error messages.
        if (!(words >> command))
            continue;
        words >> argument;
        words >> extra;
        auto fail = [&](const std::string& reason) {
            return Failure{"line " + std::to_string(lineNumber) + ": " + reason};
        };
        const bool takesArgument = command != "quit";
        if (takesArgument && argument.empty())
            return fail(command + " needs an argument");
        if (!extra.empty() || (!takesArgument && !argument.empty())) {
            return fail("too many arguments to " + command);
        }
        ScriptStep step;
        // Steps carry the time since the script's start, not a delay. "wait 2", "key a", "wait
        // 0.5", "key b" puts both steps of a at 2 and both of b at 2.5.
        step.time = time;
        if (command == "wait") {
            double seconds = 0;
            if (!parseSeconds(argument, seconds))
                return fail("bad number of seconds: " + argument);
            time += seconds;
            // Steps past an infinite time would never come, nor would the script's end.
            if (!std::isfinite(time))
                return fail("the waits add up to too many seconds");
            continue;
        }
        if (command == "key" || command == "down" || command == "up") {
            ScriptKey key;
            if (!scriptKey(argument, key))
                return fail("unknown key: " + argument);
            step.scanCode = key.scanCode;
            step.extended = key.extended;
            step.shifted = key.shifted;
            step.action = command == "up" ? ScriptAction::KeyUp : ScriptAction::KeyDown;
            steps.push_back(step);
            // A "key" is a press and a release at the same time, in that order; "down" leaves the
            // key held until an "up".
            if (command == "key") {
                step.action = ScriptAction::KeyUp;
                steps.push_back(step);
            }
        } else if (command == "screenshot" || command == "text") {
            step.action = command == "text" ? ScriptAction::TextDump : ScriptAction::Screenshot;
            // The argument is a single word, so a path with a space in it is refused as too many
            // arguments.
            step.path = argument;
            steps.push_back(step);
        } else if (command == "quit") {
            steps.push_back(step);
        } else {
            return fail("unknown command: " + command);
        }
    }
    // The time includes waits after the last step, so a trailing "wait 5" delays the end by five
    // seconds.
    return Script(std::move(steps), time);
}
