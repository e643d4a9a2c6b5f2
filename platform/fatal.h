// fatal.h -- the fatal error report and the program's end
//
// Both end the program by throwing ProgramEnd, which only main (and tests) catch.
#pragma once

#include <source_location>
#include <string_view>

struct Machine;

struct ProgramEnd {
    int status = 0;
};

// Exit statuses: a normal end, and the end after a fatal error (a failure must not report
// success).
constexpr int normalEndStatus = 0;
constexpr int fatalErrorStatus = 1;

// Shows the report for `message` over whatever the screen shows, in the current mode's text
// grid:
//
//     <message> in module <module> at address <hash>:<line>
//
//     Hit any key to return to system
//
// <module> is the stem of the source file that raised the error, cut or blank-padded to
// eight characters ("files   "); <hash> is four hex digits naming the function within that
// file, <line> the source line in hex. The same line goes to stderr, with the file and the
// decimal line. After a short pause the type-ahead queue is emptied and the report waits for
// one key (not echoed), then ends the program as endProgram does, with status 1 -- also when
// the wait is ended by a window close or the end of a script.
[[noreturn]] void fatalError(Machine& pc, std::string_view message,
                             std::source_location where = std::source_location::current());
// Ends the program: tones stopped, files closed, the start-up display back. Prints nothing.
[[noreturn]] void endProgram(Machine& pc, int status = normalEndStatus);
