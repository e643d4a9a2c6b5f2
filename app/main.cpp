// main.cpp -- the skyward command: its command line, its host stack, the game on it
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/board_run.h"
#include "app/command_line.h"
#include "app/host_stack.h"
#include "app/play.h"
#include "app/program_origin.h"
#include "app/recording_info.h"
#include "app/watch.h"
#include "platform/data_files.h"

namespace {

// The game on the stack; for a board, the game then sent and its outcome told.
int playGameOn(HostStack& stack, std::optional<BoardGame>& boardGame,
               const std::function<std::string()>& name, const std::string& pending) {
    PlayHooks hooks;
    hooks.trace = stack.trace.get();
    hooks.dataFolder = installedDataFolder();
    // The replay is settled while the whole stack still stands. This status is the exit status,
    // whatever the board answers later.
    const int status = endOfRun(stack, playGame(*stack.host, hooks));
    if (!boardGame)
        return status;
    // The recording is ended before finishBoardGame gets the game, so that its file is complete.
    // With a recording, stack.host is null from here on and must not be used; the window can still
    // show cards.
    endRecording(stack);
    endBoardSession(*boardGame);
    const auto tell = [](const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
        // Flushed so that the line shows before the sending starts, also when stdout is a pipe.
        std::fflush(stdout);
    };
    if (boardGame->session) {
        tell({"Sending the game to the board..."});
        showCardInWindow(stack, {"Sending the game to the board..."}, false);
    }
    const std::vector<std::string> lines = finishBoardGame(*boardGame, status, name, pending);
    tell(lines);
    showCardInWindow(stack, lines, true);
    return status;
}

}  // namespace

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
        // The compiler joins the two literals, so SKYWARD_VERSION has to be a macro for a string
        // literal.
        std::puts("skyward " SKYWARD_VERSION);
        return 0;
    }
    const Environment environment = processEnvironment();
    const Settings settings = playerSettings(environment);
    const std::optional<BoardAddress> board = chosenBoard(options, settings);
    if (options.top) {
        if (!board) {
            std::fprintf(stderr,
                         "skyward: --top wants a board: --board URL, or board = URL in %s\n",
                         settingsPath(environment).c_str());
            return badUsage;
        }
        return printTop(*board, options);
    }
    const RecordingOrigin origin = thisProgramOrigin(SKYWARD_VERSION, installedDataFolder());
    // Both early returns below need the origin, but neither starts a board game or builds a host
    // stack here.
    if (!options.recordingInfoPath.empty())
        return showRecordingInfo(options.recordingInfoPath, origin);
    // A headless replay passes this point and runs on the host stack below.
    if (!options.headless && (!options.watch.empty() || !options.replayPath.empty()))
        return watchInWindow(options, board, origin);
    // A game played anew goes to the board; a replay does not.
    CommandLine run = options;
    std::optional<BoardGame> boardGame;
    const std::string pending = pendingFolder(environment);
    if (board && options.replayPath.empty() && options.watch.empty()) {
        boardGame = startBoardGame(*board, options.recordPath, pending);
        // The board game decides where the recording goes; the player's own path was handed to
        // startBoardGame just above.
        run.recordPath = boardGame->recordingPath;
        // The headless host takes its time of day as it is made; it is made at once.
        if (options.headless) {
            openBoardSession(*boardGame);
            // Without a session, or without a clock in it, the start time from the command line
            // stands.
            if (boardGame->session && boardGame->session->clock)
                run.startTimeOfDay = *boardGame->session->clock;
        }
    }
    HostStack stack = buildHostStack(run, origin);
    if (!stack.host) {
        std::fprintf(stderr, "%s\n", stack.failure.c_str());
        // playGameOn is not reached on this path, so a scratch recording has to be removed here.
        if (boardGame && boardGame->scratchRecording)
            std::filesystem::remove(boardGame->recordingPath);
        return stack.failureStatus;
    }
    // A window takes its time to open: its session starts once it is there.
    if (boardGame && !options.headless) {
        openBoardSession(*boardGame);
        if (boardGame->session && boardGame->session->clock)
            startWindowClockAt(stack, *boardGame->session->clock);
    }
    // The lambda refers to options and settings, which live in main until playGameOn has returned.
    return playGameOn(
        stack, boardGame, [&] { return playerName(options, settings); }, pending);
}
