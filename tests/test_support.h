// test_support.h -- a machine on a headless host in one line, and running the real binary
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hosts/headless/headless_host.h"
#include "platform/fatal.h"
#include "platform/machine.h"
#include "platform/program.h"

// A script text that must parse; a fault throws std::runtime_error with its reason.
Script testScript(const std::string& text);

// A fresh machine on its own headless host (empty script, noon).
struct TestMachine {
    explicit TestMachine(const std::string& scriptText = "", double startTimeOfDay = 12 * 3600.0);
    std::unique_ptr<HeadlessHost> host;
    std::unique_ptr<Machine> pc;
    Machine& operator*() { return *pc; }
};

// What programEndStatus gives when the action returned without ending the program.
constexpr int notEnded = -1;

// Runs `action` and returns the exit status it ended the program with, or notEnded.
template <typename Action>
int programEndStatus(Machine& pc, Action&& action) {
    return runProgram(pc, action).value_or(notEnded);
}

// The message of a fatal report's stderr line ("Overflow" of "skyward: Overflow in module
// ..."), or the whole text when it is not one.
std::string reportedMessage(const std::string& stderrText);

// The message of the fatal error that `action` raised, else a note of how it ended
// ("ended with status -1" when it returned).
template <typename Action>
std::string fatalMessageOf(Machine& pc, Action&& action) {
    testing::internal::CaptureStderr();
    const int status = programEndStatus(pc, action);
    const std::string error = testing::internal::GetCapturedStderr();
    if (status != fatalErrorStatus)
        return "ended with status " + std::to_string(status);
    return reportedMessage(error);
}

// Row `row` (from 1) of the text shadow, trailing blanks cut.
std::string textRow(Machine& pc, int row);

struct RunResult {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Runs the skyward binary with `arguments` in `directory`.
RunResult runSkyward(const std::string& arguments, const std::string& directory);
// A shell command run the same way, in `directory`.
RunResult runShell(const std::string& shellCommand, const std::string& directory);
// A fresh empty folder under the test's working directory.
std::string freshDirectory(const std::string& name);
// A fresh folder of the running test's own, named after `purpose` and the test, so that
// tests may run side by side.
std::string testFolder(const std::string& purpose);
// Writes `text` to `path`.
void writeTextFile(const std::string& path, const std::string& text);
std::string readTextFile(const std::string& path);
