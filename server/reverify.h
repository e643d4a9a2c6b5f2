// reverify.h -- every game on the board replayed again by this build: a new build of the same
// rules finds each as it was when it was ranked
#pragma once

#include <string>
#include <vector>

#include "app/replay_verdict.h"
#include "server/storage.h"

struct ReverifyReport {
    int checked = 0;
    // One line for each entry whose recording no longer replays to its round, progress and
    // play time: "game 12: round 3 on the board, 2 replayed".
    std::vector<std::string> problems;
};

// Replays the recording of every entry of `storage` on the data files in `dataFolder`, one
// after another, while the board may go on serving.
ReverifyReport reverifyBoard(Storage& storage, const std::string& dataFolder,
                             const ReplayLimits& limits);
