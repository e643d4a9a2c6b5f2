// host_stack.h -- the hosts a run of the skyward command stands on, built in one place
//
// The host itself (the headless host on its script, or the window), playback standing in for
// it on a replay, recording around it, and the trace file beside them.
#pragma once

#include <memory>
#include <string>

#include "app/command_line.h"
#include "platform/file_handle.h"
#include "platform/host.h"

struct HostStack {
    std::unique_ptr<Host> host;  // null when the stack could not be built
    FileHandle trace;            // null without --trace
    // Why the stack could not be built, as the line to print, and the exit status to end with.
    std::string failure;
    int failureStatus = 0;
};

// The stack the command line asks for. A bad script, recording, trace or recording file is a
// usage error (status 2); no display to open a window on is a failure (status 1).
HostStack buildHostStack(const CommandLine& options, const std::string& programVersion);
