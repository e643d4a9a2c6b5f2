// script_fuzzer.cpp -- libFuzzer target: any bytes as a headless host's script
//
// A script the reader accepts must end in a Quit step and keep its steps in time order; one
// it refuses must say on which line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/script.h"

namespace {

struct ScriptReading {
    bool accepted = false;
    Script script;
    std::string error;
};

// The only call of the script reader.
ScriptReading readScript(const std::string& text) {
    ScriptReading reading;
    reading.accepted = parseScript(text, reading.script, reading.error);
    return reading;
}

bool endsInQuit(const Script& script) {
    return !script.steps.empty() && script.steps.back().action == ScriptAction::Quit;
}

bool inTimeOrder(const Script& script) {
    for (size_t i = 1; i < script.steps.size(); ++i) {
        if (!(script.steps[i - 1].time <= script.steps[i].time))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ScriptReading reading =
        readScript(std::string(reinterpret_cast<const char*>(data), size));
    if (reading.accepted) {
        if (!endsInQuit(reading.script) || !inTimeOrder(reading.script))
            __builtin_trap();
    } else if (reading.error.rfind("line ", 0) != 0) {
        __builtin_trap();
    }
    return 0;
}
