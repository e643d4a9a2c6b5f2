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

namespace {

constexpr int badUsage = 2;

std::unique_ptr<Host> makeHeadlessHost(const HostOptions& options) {
    std::ifstream file(options.scriptPath, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "skyward: cannot read the script %s\n", options.scriptPath.c_str());
        return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    Script script;
    std::string error;
    if (!parseScript(text.str(), script, error)) {
        std::fprintf(stderr, "%s:%s\n", options.scriptPath.c_str(), error.c_str());
        return nullptr;
    }
    // A window close ends the SDL host; here SIGINT and SIGTERM do the same.
    catchEndSignals();
    return std::make_unique<HeadlessHost>(std::move(script), options.startTimeOfDay);
}

void runProgram(Machine& pc, std::FILE* trace) {
    Game game(pc);
    game.trace = trace;
    writeTraceHeader(game);
    runGame(game);
    endProgram(pc, 0);
}

}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (!parseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "skyward: %s\n%s", error.c_str(), usageText().c_str());
        return badUsage;
    }
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("skyward " SKYWARD_VERSION);
        return 0;
    }
    std::unique_ptr<Host> host;
    try {
        host = options.headless ? makeHeadlessHost(options) : makeSdlHost(options);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "skyward: %s\n", failure.what());
        return 1;
    }
    if (!host)
        return badUsage;
    FileHandle trace;
    if (!options.tracePath.empty()) {
        trace.reset(std::fopen(options.tracePath.c_str(), "w"));
        if (!trace) {
            std::fprintf(stderr, "skyward: cannot write the trace %s\n", options.tracePath.c_str());
            return badUsage;
        }
    }
    Machine pc(*host);
    pc.dataFolder = installedDataFolder();
    try {
        runProgram(pc, trace.get());
    } catch (const ProgramEnd& end) {
        return end.status;
    }
    return 0;
}
