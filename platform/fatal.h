// fatal.h -- raising the fatal error and ending the program
//
// Both unwind to the one handler, runProgram (platform/program.h), which shows the report of
// a fatal error and ends the program: a service only raises, so it depends on nothing here
// but this header.
#pragma once

#include <string>
#include <string_view>

#include "platform/source_place.h"

struct Machine;

// The program's end on its way out, with its exit status. Only runProgram and main see it.
struct ProgramEnd {
    int status = 0;
};

// A failed service, on its way to the report.
struct FatalError {
    std::string message;
    SourcePlace where;
};

// Exit statuses: a normal end, and the end after a fatal error (a failure must not report
// success).
constexpr int normalEndStatus = 0;
constexpr int fatalErrorStatus = 1;

// Raises the fatal error `message` of the program running on `pc`, raised at `where`: the
// handler shows its report and ends the program with status 1. Nothing else catches it.
[[noreturn]] void fatalError(Machine& pc, std::string_view message,
                             SourcePlace where = SourcePlace::here());
// Ends the program on `pc` with `status`: the handler stops the tones, closes the files and
// brings back the start-up display. Prints nothing.
[[noreturn]] void endProgram(Machine& pc, int status = normalEndStatus);
