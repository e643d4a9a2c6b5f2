// watch.h -- a replay watched in the window with the viewer's controls: --watch's download
// or --replay's file
#pragma once

#include <optional>

#include "app/board_api.h"
#include "app/command_line.h"
#include "recording/recording_file.h"

// Plays the recording that --watch or --replay names in a window, started again for a jump
// back or Home; the exit status: the replay's, or 0 when the viewer ended it. A recording that
// cannot be had or replayed here is refused (status 2) before a window opens; a replay that
// diverges says why on stderr and on a card in the window.
int watchInWindow(const CommandLine& options, const std::optional<BoardAddress>& board,
                  const RecordingOrigin& origin);
