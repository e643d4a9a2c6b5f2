// main.cpp -- the skyward command: host options, the host, the machine, the game
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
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

Result<std::unique_ptr<Host>> makeHeadlessHost(const HostOptions& options) {
    Result<Script> script = readScript(options.scriptPath);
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
    Result<std::unique_ptr<Host>> host =
        options.headless ? makeHeadlessHost(options) : makeSdlHost(options);
    if (!host) {
        // A bad script is a usage error, told as a compiler tells one; no window is not.
        std::fprintf(stderr, "%s%s\n", options.headless ? "" : "skyward: ", host.error().c_str());
        return options.headless ? badUsage : fatalErrorStatus;
    }
    Result<FileHandle> trace = FileHandle();
    if (!options.tracePath.empty())
        trace = openTrace(options.tracePath);
    if (!trace) {
        std::fprintf(stderr, "skyward: %s\n", trace.error().c_str());
        return badUsage;
    }
    Machine pc(*host.value());
    pc.dataFolder = installedDataFolder();
    return runProgram(pc, [&] { playGame(pc, trace->get()); }).value_or(normalEndStatus);
}
