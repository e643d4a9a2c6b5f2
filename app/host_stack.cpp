// host_stack.cpp -- script or window, playback or recording, and the trace, from the command line
#include "app/host_stack.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>

#include "app/program_origin.h"
#include "game/trace.h"
#include "hosts/headless/end_signals.h"
#include "hosts/headless/headless_host.h"
#include "hosts/replay/playback_host.h"
#include "hosts/replay/recording_host.h"
#include "hosts/replay/recording_reader.h"
#include "platform/fatal.h"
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
// replay starts, or "FILE: reason".
struct CheckedRecording {
    FileHandle file;
    RecordingSummary summary;
};

Result<CheckedRecording> readRecording(const std::string& path) {
    Result<FileHandle> file = openRecordingFile(path);
    if (!file)
        return Failure{file.error()};
    Result<RecordingSummary> summary = summarizeRecording(file->get());
    if (!summary)
        return Failure{path + ": " + summary.error()};
    std::rewind(file->get());
    return CheckedRecording{std::move(file.value()), std::move(summary.value())};
}

// Whether the recording may be replayed here: what made it differs from this program and
// its data only with --replay-anyway, and then with a warning.
Status checkOrigin(const CommandLine& options, const RecordingSummary& summary,
                   const RecordingOrigin& current) {
    for (const OriginDifference& difference : originDifferences(summary.header.origin, current)) {
        if (!options.replayAnyway)
            return Failure{options.replayPath + ": " + difference.text +
                           " (--replay-anyway replays it)"};
        std::fprintf(stderr, "skyward: warning: %s: %s\n", options.replayPath.c_str(),
                     difference.text.c_str());
    }
    if (summary.header.formatVersion < recordingFormatVersion) {
        std::fprintf(stderr,
                     "skyward: %s is a version %d recording: it has no checkpoints, so the "
                     "replay follows its calls only\n",
                     options.replayPath.c_str(), summary.header.formatVersion);
    }
    return {};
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
    std::optional<CheckedRecording> replay;
    if (!options.replayPath.empty()) {
        Result<CheckedRecording> recording = readRecording(options.replayPath);
        if (!recording)
            return failed(recording.error(), badUsage);
        if (const Status usable = checkOrigin(options, recording->summary, origin); !usable)
            return failed(usable.error(), badUsage);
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
