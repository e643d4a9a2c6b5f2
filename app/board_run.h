// board_run.h -- the score board's part of a run of the skyward command
#pragma once

#include <optional>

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
