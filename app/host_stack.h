// host_stack.h -- the hosts a run of the skyward command stands on, built in one place
//
// The host itself (the headless host on its script, or the window), playback standing in for
// it on a replay, recording around it, and the trace file beside them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/open_replay.h"
#include "hosts/replay/playback_host.h"
#include "platform/file_handle.h"
#include "platform/host.h"
#include "recording/recording_file.h"

struct HostStack {
    // Under a recording: the host it records, kept apart so that the recording can end while
    // the window stays.
    std::unique_ptr<Host> recorded;
    std::unique_ptr<Host> host;        // null when the stack could not be built
    FileHandle trace;                  // null without --trace
    PlaybackHost* playback = nullptr;  // in `host`, on a replay
    Host* window = nullptr;            // the window host in `host`, when there is one
    // Why the stack could not be built, as the line to print, and the exit status to end with.
    std::string failure;
    int failureStatus = 0;
};

// The stack the command line asks for, recording as the program and data of `origin`. A bad
// script, recording, trace or recording file, and a recording of other rules or on
// other data (without --replay-anyway), is a usage error (status 2); no display to open a
// window on is a failure (status 1).
HostStack buildHostStack(const CommandLine& options, const RecordingOrigin& origin);
// The recording `name` in `file` read through and checked for a replay here, or "NAME: reason":
// what made it may differ from this program's rules and data only with --replay-anyway, and
// then with a warning on stderr.
Result<OpenedReplay> checkedReplay(const CommandLine& options, const std::string& name,
                                   FileHandle file, const RecordingOrigin& current);
// The status to end with, once the program on the stack ended with `status`: on a replay, what
// the replay found is told, and a recording that the program did not use up is a divergence.
int endOfRun(HostStack& stack, int status);
// Writes the recording's end and closes it; the window, if any, stays.
void endRecording(HostStack& stack);
// The window's time of day started at `timeOfDay` (a board's ticket); nothing without a window.
void startWindowClockAt(HostStack& stack, double timeOfDay);
// The lines as a card in the stack's window, kept until a key with `wait`; nothing without
// a window.
void showCardInWindow(HostStack& stack, const std::vector<std::string>& lines, bool wait);
