// script.cpp -- reading the headless host's script
#include "hosts/headless/script.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>

#include "platform/pc_scan_codes.h"

namespace {

// The printable keys of the main block, from 1 to / (the keypad's star and Space have names
// or are typed otherwise).
constexpr uint8_t firstPrintableScan = 0x02, lastPrintableScan = 0x35;

// Keys whose names are longer than one character; scriptKey looks here first. The second value is
// the extended flag, set for the cursor and editing keys. The map is built on the first call and
// kept.
const std::map<std::string, ScriptKey>& namedKeys() {
    static const std::map<std::string, ScriptKey> keys = {
        {"Enter", {scanEnter}},
        {"Escape", {scanEscape}},
        {"Space", {scanSpace}},
        {"Backspace", {scanBackspace}},
        {"Tab", {scanTab}},
        {"Up", {scanUp, true}},
        {"Down", {scanDown, true}},
        {"Left", {scanLeft, true}},
        {"Right", {scanRight, true}},
        {"Home", {scanHome, true}},
        {"End", {scanEnd, true}},
        {"PgUp", {scanPageUp, true}},
        {"PgDn", {scanPageDown, true}},
        {"Ins", {scanInsert, true}},
        {"Del", {scanDelete, true}},
        {"F1", {scanF1}},
        {"F2", {scanF1 + 1}},
        {"F3", {scanF1 + 2}},
        {"F4", {scanF1 + 3}},
        {"F5", {scanF1 + 4}},
        {"F6", {scanF1 + 5}},
        {"F7", {scanF1 + 6}},
        {"F8", {scanF1 + 7}},
        {"F9", {scanF1 + 8}},
        {"F10", {scanF10}},
        {"F11", {scanF11}},
        {"F12", {scanF12}},
        {"LShift", {scanLeftShift}},
        {"RShift", {scanRightShift}},
        {"LCtrl", {scanCtrl}},
        {"LAlt", {scanAlt}},
    };
    return keys;
}

bool parseSeconds(const std::string& text, double& seconds) {
    std::istringstream in(text);
    in >> seconds;
    // The end of the text must be reached, so "1.5s" is refused although it starts with a number.
    return in && in.eof() && std::isfinite(seconds) && seconds >= 0;
}

// "#" starts a comment, except where it stands alone as the key of key, down or up.
std::string withoutComment(const std::string& line) {
    std::istringstream words(line);
    std::string command, argument;
    words >> command >> argument;
    const bool hashKey =
        (command == "key" || command == "down" || command == "up") && argument == "#";
    // For "key # # note" the search starts after the first "#", so the key stays and the second
    // "#" begins the comment. In "key #x" the argument is not "#" alone, so the line is cut to
    // "key".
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
    // Past the named keys only a single character can match. NUL is refused so that it cannot
    // match a zero in the layout table.
    if (name.size() != 1 || name[0] == '\0')
        return false;
    for (uint8_t code = firstPrintableScan; code <= lastPrintableScan; ++code) {
        const auto [plain, shifted] = usLayout[code];
        // Keys whose plain character is a control code are passed over.
        if (plain >= ' ' && (plain == name[0] || shifted == name[0])) {
            // Shift is needed only when the character is found on the shifted side alone: "A"
            // gives the same scan code as "a", but with shifted set.
            key = {code, false, shifted == name[0] && plain != name[0]};
            return true;
        }
    }
    return false;
}

Script::Script(std::vector<ScriptStep> steps, double endTime) : steps_(std::move(steps)) {
    ScriptStep end;
    end.action = ScriptAction::Quit;
    // Keeps the steps in time order, as the host expects: with an end time of 3 and a last step at
    // 4, the Quit comes at 4.
    end.time = steps_.empty() ? endTime : std::max(endTime, steps_.back().time);
    steps_.push_back(end);
}

Script idleScript(double seconds) {
    return Script({}, seconds);
}

// Adds up the waits in `time` and stamps each step with the sum so far, which puts the steps in
// time order. The first bad line ends the parse with a failure, and no part of the script is
// returned.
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
        // A blank or comment-only line is passed over but has been counted, so line numbers in
        // errors match the text.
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
        // A third word is refused for every command, so a file name cannot contain blanks.
        if (!extra.empty() || (!takesArgument && !argument.empty())) {
            return fail("too many arguments to " + command);
        }
        ScriptStep step;
        step.time = time;
        if (command == "wait") {
            double seconds = 0;
            if (!parseSeconds(argument, seconds))
                return fail("bad number of seconds: " + argument);
            // A wait makes no step of its own: "wait 2", "key a", "wait 1", "quit" puts the key at
            // 2 and the quit at 3.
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
            // Press and release share one time, so a "key" never lasts until its first repeat; a
            // held key needs down, wait and up.
            if (command == "key") {
                step.action = ScriptAction::KeyUp;
                steps.push_back(step);
            }
        } else if (command == "screenshot" || command == "text") {
            step.action = command == "text" ? ScriptAction::TextDump : ScriptAction::Screenshot;
            step.path = argument;
            steps.push_back(step);
        } else if (command == "quit") {
            // The action is Quit by default. Lines after it are still parsed and can still fail.
            steps.push_back(step);
        } else {
            return fail("unknown command: " + command);
        }
    }
    // The sum of all waits is the end time, so a wait on the last line still passes before the
    // Quit.
    return Script(std::move(steps), time);
}
