// board_run.h -- the score board's part of a run of the skyward command
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/board_api.h"
#include "app/command_line.h"
#include "app/settings.h"

// The board the command line names, else the settings' (unless --board none), else none.
// A settings board that is no address is told and taken for none.
std::optional<BoardAddress> chosenBoard(const CommandLine& options, const Settings& settings);
// The settings file's settings; a bad file is told on stderr and says nothing.
Settings playerSettings(const Environment& environment);
// --top: the board printed as a table, or with --json as it came; the exit status.
int printTop(const BoardAddress& board, const CommandLine& options);

// A game played for a board: its session (or why it has none) and the recording sent.
struct BoardGame {
    BoardAddress board;
    std::optional<BoardSession> session;
    std::string refusal;            // why there is no session
    std::optional<SessionEnd> end;  // once the game is over
    std::string recordingPath;
    bool scratchRecording = false;  // the program's own file, removed once sent or kept
};

// Before the game: the games kept for this board sent (their outcomes on stdout). The game is
// recorded to `recordPath`, or else to a scratch file.
BoardGame startBoardGame(const BoardAddress& board, const std::string& recordPath,
                         const std::string& pending);
// The game's session, opened as close to the game's start as its host allows, and ended as
// soon as the game is over: the board wants its wall time close to the game's.
void openBoardSession(BoardGame& game);
void endBoardSession(BoardGame& game);
// The player's name: the command line's, the settings', or asked once on the terminal when
// one is attached; empty for none.
std::string playerName(const CommandLine& options, const Settings& settings);
// After the game, its recording closed: the session ended (if not yet), and a game that ended
// normally sent under the name `name` gives (asked only then), or kept in `pending` when the board
// cannot take it now. The lines that say what became of it.
std::vector<std::string> finishBoardGame(BoardGame& game, int status,
                                         const std::function<std::string()>& name,
                                         const std::string& pending);
