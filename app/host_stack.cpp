// host_stack.cpp -- script or window, playback or recording, and the trace, from the command line
#include "app/host_stack.h"

#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>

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

// The recording, or "FILE: reason".
Result<Recording> readRecording(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (!file)
        return Failure{path + ": cannot be read"};
    const std::string text = bytes.str();
    Result<Recording> recording =
        parseRecording(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!recording)
        return Failure{path + ": " + recording.error()};
    return recording;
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

HostStack buildHostStack(const CommandLine& options, const std::string& programVersion) {
    // The recording is read before any window opens, so that a bad one opens none.
    std::optional<Recording> replay;
    if (!options.replayPath.empty()) {
        Result<Recording> recording = readRecording(options.replayPath);
        if (!recording)
            return failed(recording.error(), badUsage);
        replay = std::move(recording.value());
    }
    HostStack stack = hostItself(options);
    if (!stack.host)
        return stack;
    if (replay) {
        const ReplayPace pace = options.headless ? ReplayPace::Unpaced : ReplayPace::Recorded;
        stack.host =
            makePlaybackHost(std::move(*replay), std::move(stack.host), pace, options.replayPath);
    }
    if (!options.recordPath.empty()) {
        Result<std::unique_ptr<Host>> recording =
            makeRecordingHost(std::move(stack.host), options.recordPath, programVersion);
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
