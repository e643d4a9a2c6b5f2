// script_fuzzer.cpp -- libFuzzer target: any bytes as a headless host's script
//
// A script the reader accepts must end in a Quit step and keep its steps in time order, at
// finite times; one it refuses must say on which line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "hosts/headless/script.h"

namespace {

bool endsInQuit(const Script& script) {
    return !script.steps().empty() && script.steps().back().action == ScriptAction::Quit;
}

bool inTimeOrder(const Script& script) {
    const std::vector<ScriptStep>& steps = script.steps();
    for (size_t i = 0; i < steps.size(); ++i) {
        if (!std::isfinite(steps[i].time) || (i > 0 && !(steps[i - 1].time <= steps[i].time)))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Result<Script> script =
        parseScript(std::string(reinterpret_cast<const char*>(data), size));
    if (script) {
        if (!endsInQuit(script.value()) || !inTimeOrder(script.value()))
            __builtin_trap();
    } else if (!script.error().starts_with("line ")) {
        __builtin_trap();
    }
    return 0;
}
