// host_stack.cpp -- script or window, playback or recording, and the trace, from the command line
#include "app/host_stack.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>

#include "app/open_replay.h"
#include "app/program_origin.h"
#include "game/trace.h"
#include "hosts/headless/end_signals.h"
#include "hosts/headless/headless_host.h"
#include "hosts/replay/playback_host.h"
#include "hosts/replay/recording_host.h"
#include "platform/fatal.h"
#include "recording/recording_reader.h"
#if SKYWARD_WINDOW
#include "hosts/sdl/sdl_host.h"
#endif

namespace {

constexpr int badUsage = 2;

HostStack failed(std::string why, int status) {
    HostStack stack;
    stack.failure = std::move(why);
    stack.failureStatus = status;
    return stack;
}

// The script file, or the line that says why it cannot run: "FILE:line N: reason".
Result<Script> readScript(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Failure{"skyward: cannot read the script " + path};
    std::ostringstream text;
    text << file.rdbuf();
    Result<Script> script = parseScript(text.str());
    if (!script)
        return Failure{path + ":" + script.error()};
    return script;
}

// The recording opened and read through once, so that a bad one is refused before the
// replay starts: "FILE: reason". What made it may differ from this program's rules and data
// only with --replay-anyway, and then with a warning.
Result<OpenedReplay> readRecording(const CommandLine& options, const RecordingOrigin& current) {
    Result<FileHandle> file = openRecordingFile(options.replayPath);
    if (!file)
        return Failure{file.error()};
    OpenedReplay replay =
        openReplay(std::move(file.value()), current,
                   options.replayAnyway ? ReplayPolicy::Anyway : ReplayPolicy::SameGame);
    if (replay.refusal == ReplayRefusal::Unreadable)
        return Failure{options.replayPath + ": " + replay.reason};
    if (replay.refusal != ReplayRefusal::None)
        return Failure{options.replayPath + ": " + replay.reason + " (--replay-anyway replays it)"};
    for (const OriginDifference& difference : replay.differences) {
        std::fprintf(stderr, "skyward: warning: %s: %s\n", options.replayPath.c_str(),
                     difference.text.c_str());
    }
    if (replay.summary.header.formatVersion < recordingFormatVersion) {
        std::fprintf(stderr,
                     "skyward: %s is a version %d recording: it has no checkpoints, so the "
                     "replay follows its calls only\n",
                     options.replayPath.c_str(), replay.summary.header.formatVersion);
    }
    return replay;
}

// A replay needs no script: then nothing but the recording's own end ends it.
Result<Script> headlessScript(const CommandLine& options) {
    if (options.scriptPath.empty())
        return idleScript(std::numeric_limits<double>::infinity());
    return readScript(options.scriptPath);
}

// A bad script is a usage error, told as a compiler tells one; no window is a failure.
HostStack hostItself(const CommandLine& options) {
    HostStack stack;
    if (options.headless) {
        Result<Script> script = headlessScript(options);
        if (!script)
            return failed(script.error(), badUsage);
        // A window close ends the SDL host; here SIGINT and SIGTERM do the same.
        catchEndSignals();
        stack.host =
            std::make_unique<HeadlessHost>(std::move(script.value()), options.startTimeOfDay);
        return stack;
    }
#if SKYWARD_WINDOW
    Result<std::unique_ptr<Host>> window = makeSdlHost(options.window);
    if (!window)
        return failed("skyward: " + window.error(), fatalErrorStatus);
    stack.host = std::move(window.value());
    return stack;
#else
    return failed("skyward: this build has no window; run it with --headless", fatalErrorStatus);
#endif
}

}  // namespace

HostStack buildHostStack(const CommandLine& options, const RecordingOrigin& origin) {
    // The recording is read before any window opens, so that a bad one opens none.
    std::optional<OpenedReplay> replay;
    if (!options.replayPath.empty()) {
        Result<OpenedReplay> recording = readRecording(options, origin);
        if (!recording)
            return failed(recording.error(), badUsage);
        replay = std::move(recording.value());
    }
    HostStack stack = hostItself(options);
    if (!stack.host)
        return stack;
    if (replay) {
        const ReplayPace pace = options.headless ? ReplayPace::Unpaced : ReplayPace::Recorded;
        Result<std::unique_ptr<PlaybackHost>> playback = PlaybackHost::open(
            std::move(replay->file), std::move(stack.host), pace, options.replayPath);
        if (!playback)
            return failed(playback.error(), badUsage);
        stack.playback = playback->get();
        stack.host = std::move(playback.value());
    }
    if (!options.recordPath.empty()) {
        Result<std::unique_ptr<Host>> recording =
            makeRecordingHost(std::move(stack.host), options.recordPath, origin);
        if (!recording)
            return failed("skyward: " + recording.error(), badUsage);
        stack.host = std::move(recording.value());
    }
    if (!options.tracePath.empty()) {
        Result<FileHandle> trace = openTrace(options.tracePath);
        if (!trace)
            return failed("skyward: " + trace.error(), badUsage);
        stack.trace = std::move(trace.value());
    }
    return stack;
}

int endOfRun(HostStack& stack, int status) {
    if (!stack.playback)
        return status;
    const int ending = stack.playback->finishReplay(status);
    const std::string& message = stack.playback->findings().message;
    if (!message.empty())
        std::fprintf(stderr, "skyward: %s\n", message.c_str());
    return ending;
}
