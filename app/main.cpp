// main.cpp -- the skyward command: host options, the host, the machine, the game
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_flow.h"
#include "game/game_state.h"
#include "game/trace.h"
#include "platform/data_files.h"
#include "platform/fatal.h"
#include "platform/file_handle.h"
#include "platform/host/end_signals.h"
#include "platform/host/headless_host.h"
#include "platform/host/host_options.h"
#include "platform/host/playback_host.h"
#include "platform/host/recording_file.h"
#include "platform/host/recording_host.h"
#include "platform/host/recording_reader.h"
#include "platform/host/sdl_host.h"
#include "platform/machine.h"
#include "platform/program.h"

namespace {

constexpr int badUsage = 2;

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
Result<Script> headlessScript(const HostOptions& options) {
    if (options.scriptPath.empty())
        return idleScript(std::numeric_limits<double>::infinity());
    return readScript(options.scriptPath);
}

Result<std::unique_ptr<Host>> makeHeadlessHost(const HostOptions& options) {
    Result<Script> script = headlessScript(options);
    if (!script)
        return Failure{script.error()};
    // A window close ends the SDL host; here SIGINT and SIGTERM do the same.
    catchEndSignals();
    return std::unique_ptr<Host>(
        std::make_unique<HeadlessHost>(std::move(script.value()), options.startTimeOfDay));
}

void playGame(Machine& pc, std::FILE* trace) {
    Game game(pc);
    game.trace = trace;
    writeTraceHeader(game);
    runGame(game);
    endProgram(pc, 0);
}

// The window or the headless host, standing in for the recording's host on a replay.
Result<std::unique_ptr<Host>> makeHost(const HostOptions& options,
                                       std::optional<Recording>& replay) {
    Result<std::unique_ptr<Host>> host =
        options.headless ? makeHeadlessHost(options) : makeSdlHost(options);
    if (!host || !replay)
        return host;
    const ReplayPace pace = options.headless ? ReplayPace::Unpaced : ReplayPace::Recorded;
    return makePlaybackHost(std::move(*replay), std::move(host.value()), pace, options.replayPath);
}

// A replay may end the program from the machine's first time reading, before its handler.
int runMachine(Host& host, std::FILE* trace) {
    try {
        Machine pc(host);
        pc.dataFolder = installedDataFolder();
        return runProgram(pc, [&] { playGame(pc, trace); }).value_or(normalEndStatus);
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Result<HostOptions> parsed =
        parseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed) {
        std::fprintf(stderr, "skyward: %s\n%s", parsed.error().c_str(), usageText().c_str());
        return badUsage;
    }
    const HostOptions& options = parsed.value();
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("skyward " SKYWARD_VERSION);
        return 0;
    }
    std::optional<Recording> replay;
    if (!options.replayPath.empty()) {
        Result<Recording> recording = readRecording(options.replayPath);
        if (!recording) {
            std::fprintf(stderr, "%s\n", recording.error().c_str());
            return badUsage;
        }
        replay = std::move(recording.value());
    }
    Result<std::unique_ptr<Host>> host = makeHost(options, replay);
    if (!host) {
        // A bad script is a usage error, told as a compiler tells one; no window is not.
        std::fprintf(stderr, "%s%s\n", options.headless ? "" : "skyward: ", host.error().c_str());
        return options.headless ? badUsage : fatalErrorStatus;
    }
    if (!options.recordPath.empty()) {
        host = makeRecordingHost(std::move(host.value()), options.recordPath, SKYWARD_VERSION);
        if (!host) {
            std::fprintf(stderr, "skyward: %s\n", host.error().c_str());
            return badUsage;
        }
    }
    Result<FileHandle> trace = FileHandle();
    if (!options.tracePath.empty())
        trace = openTrace(options.tracePath);
    if (!trace) {
        std::fprintf(stderr, "skyward: %s\n", trace.error().c_str());
        return badUsage;
    }
    return runMachine(*host.value(), trace->get());
}
