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
#include "platform/fatal.h"
#include "recording/recording_reader.h"
#if SKYWARD_WINDOW
#include "hosts/sdl/sdl_host.h"
#endif

namespace {

// Builds the hosts of one run from the inside out: the headless or window host, then playback
// around it, then the recording around both, with the trace file beside them. Each layer takes
// over or wraps what stack.host holds, so the order of steps in buildHostStack is the order of the
// layers. A step that fails gives back a stack without a host, holding the line to print and the
// exit status. After the run, endOfRun settles the status from the playback's findings, and
// endRecording drops the outer layer while the window stays open.
constexpr int badUsage = 2;

// The host stays null, which is what callers test. Layers already built belong to the caller's own
// stack and are destroyed when it returns this one instead.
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

Result<OpenedReplay> readRecording(const CommandLine& options, const RecordingOrigin& current) {
    Result<FileHandle> file = openRecordingFile(options.replayPath);
    if (!file)
        return Failure{file.error()};
    return checkedReplay(options, options.replayPath, std::move(file.value()), current);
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
        // The script is checked before the signals are caught, so a bad one returns with signal
        // handling untouched.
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
    // A plain pointer is enough: later layers move the unique_ptr, not the host, so it stays valid
    // as long as the stack owns that host.
    stack.window = stack.host.get();
    return stack;
#else
    return failed("skyward: this build has no window; run it with --headless", fatalErrorStatus);
#endif
}

}  // namespace

Result<OpenedReplay> checkedReplay(const CommandLine& options, const std::string& name,
                                   FileHandle file, const RecordingOrigin& current) {
    OpenedReplay replay =
        openReplay(std::move(file), current,
                   options.replayAnyway ? ReplayPolicy::Anyway : ReplayPolicy::SameGame);
    // Told apart from the other refusals because --replay-anyway cannot help here: openReplay
    // refuses an unreadable recording under either policy.
    if (replay.refusal == ReplayRefusal::Unreadable)
        return Failure{name + ": " + replay.reason};
    if (replay.refusal != ReplayRefusal::None)
        return Failure{name + ": " + replay.reason + " (--replay-anyway replays it)"};
    // Differences get this far under ReplayPolicy::Anyway alone, since SameGame refuses at the
    // first one.
    for (const OriginDifference& difference : replay.differences)
        std::fprintf(stderr, "skyward: warning: %s: %s\n", name.c_str(), difference.text.c_str());
    if (replay.summary.header.formatVersion < recordingFormatVersion) {
        std::fprintf(stderr,
                     "skyward: %s is a version %d recording: it has no checkpoints, so the "
                     "replay follows its calls only\n",
                     name.c_str(), replay.summary.header.formatVersion);
    }
    return replay;
}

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
        // Taken before the move, because endOfRun needs the PlaybackHost itself and stack.host
        // keeps it as a plain Host.
        stack.playback = playback->get();
        stack.host = std::move(playback.value());
    }
    if (!options.recordPath.empty()) {
        // The recording host gets a reference, not ownership, so the host it records has to
        // outlive it.
        Result<std::unique_ptr<Host>> recording =
            makeRecordingHost(*stack.host, options.recordPath, origin);
        if (!recording)
            return failed("skyward: " + recording.error(), badUsage);
        // The order matters: assigning the recording host first would destroy the host it refers
        // to. HostStack declares recorded before host, so on destruction too the recording goes
        // first.
        stack.recorded = std::move(stack.host);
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

void endRecording(HostStack& stack) {
    // Without a recording, stack.host is the game's own host and is left alone. With one,
    // stack.host is null afterwards and the inner host lives on in stack.recorded.
    if (stack.recorded)
        stack.host.reset();
}

void startWindowClockAt(HostStack& stack, double timeOfDay) {
#if SKYWARD_WINDOW
    if (stack.window)
        startClockAt(*stack.window, timeOfDay);
#else
    (void)stack, (void)timeOfDay;
#endif
}

void showCardInWindow(HostStack& stack, const std::vector<std::string>& lines, bool wait) {
#if SKYWARD_WINDOW
    if (stack.window)
        showCard(*stack.window, lines, wait);
#else
    (void)stack, (void)lines, (void)wait;
#endif
}

int endOfRun(HostStack& stack, int status) {
    if (!stack.playback)
        return status;
    // The findings are read after finishReplay, so that the message covers the end of the replay
    // as well.
    const int ending = stack.playback->finishReplay(status);
    const std::string& message = stack.playback->findings().message;
    if (!message.empty())
        std::fprintf(stderr, "skyward: %s\n", message.c_str());
    return ending;
}
