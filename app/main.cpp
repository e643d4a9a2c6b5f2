// main.cpp -- the skyward command: its command line, its host stack, the game on it
#include <cstdio>
#include <string>
#include <vector>

#include "app/board_run.h"
#include "app/command_line.h"
#include "app/host_stack.h"
#include "app/play.h"
#include "app/program_origin.h"
#include "app/recording_info.h"
#include "platform/data_files.h"

int main(int argc, char** argv) {
    constexpr int badUsage = 2;
    const Result<CommandLine> parsed =
        parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed) {
        std::fprintf(stderr, "skyward: %s\n%s", parsed.error().c_str(), usageText().c_str());
        return badUsage;
    }
    const CommandLine& options = parsed.value();
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("skyward " SKYWARD_VERSION);
        return 0;
    }
    const Settings settings = playerSettings(processEnvironment());
    const std::optional<BoardAddress> board = chosenBoard(options, settings);
    if (options.top) {
        if (!board) {
            std::fprintf(stderr,
                         "skyward: --top wants a board: --board URL, or board = URL in %s\n",
                         settingsPath(processEnvironment()).c_str());
            return badUsage;
        }
        return printTop(*board, options);
    }
    const RecordingOrigin origin = thisProgramOrigin(SKYWARD_VERSION, installedDataFolder());
    if (!options.recordingInfoPath.empty())
        return showRecordingInfo(options.recordingInfoPath, origin);
    HostStack stack = buildHostStack(options, origin);
    if (!stack.host) {
        std::fprintf(stderr, "%s\n", stack.failure.c_str());
        return stack.failureStatus;
    }
    PlayHooks hooks;
    hooks.trace = stack.trace.get();
    hooks.dataFolder = installedDataFolder();
    return endOfRun(stack, playGame(*stack.host, hooks));
}
