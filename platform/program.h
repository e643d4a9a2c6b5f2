// program.h -- a program run on the machine to its end: the fatal error report and the end
#pragma once

#include <functional>
#include <optional>

struct Machine;

// Runs `program` on `pc` until it ends the program, and returns the exit status; nullopt when
// it returned without ending (then nothing is touched). A fatal error raised inside shows its
// report over whatever the screen shows, in the current mode's text grid:
//
//     <message> in module <module> at address <hash>:<line>
//
//     Hit any key to return to system
//
// <module> is the stem of the source file that raised the error, cut or blank-padded to
// eight characters ("files   "); <hash> is four hex digits naming the function within that
// file, <line> the source line in hex. The same line goes to stderr, with the file and the
// decimal line. After a short pause the type-ahead queue is emptied and the report waits for
// one key (not echoed); the status is 1, also when the wait is ended by a window close or the
// end of a script. Every end stops the tones, closes the files and brings back the start-up
// display; a failure there (a close that fails) shows its report too, once, and the status is 1.
std::optional<int> runProgram(Machine& pc, const std::function<void()>& program);
