// replay_verdict.h -- a recording played again, unpaced and unseen, to learn what its game was
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class VerdictFault : uint8_t {
    None,
    NotARecording,  // unreadable, corrupted, of another format, above the reader's limits
    Unproven,       // a version 1 recording: it has no checkpoints to prove its game
    OtherRules,     // played on another version of the game's rules
    OtherData,      // made with a title picture or sprite files that differ from these
    Diverges,       // the replay left the recording: a checkpoint or a call differs
    Incomplete,     // the recording stops before its program's end (a killed game)
    TooLong,        // its play time or the replay's CPU time passes the limits
};

struct ReplayLimits {
    double maxPlaySeconds = 2 * 3600.0;  // the recording's first to last clock reading
    double maxCpuSeconds = 120;          // of the thread that replays
};

struct ReplayVerdict {
    VerdictFault fault = VerdictFault::None;
    // The fault in the reader's or the replay's own words; empty when there is none.
    std::string reason;
    // What the game-over screen showed: the round reached and the progress in it.
    int round = 0;
    int progress = 0;
    // The recording's first monotonic reading and the one its end checkpoint covers, in
    // seconds: the play time they prove.
    double firstClock = 0;
    double lastClock = 0;
    std::string programVersion;
};

// Replays the recording in `bytes` on the game's data files in `dataFolder`, headless and
// as fast as the CPU allows, and says whether it is a whole game of this program that replays
// to its end, checkpoint for checkpoint. Safe to call from several threads at once, each
// call on its own bytes.
ReplayVerdict verifyRecording(const uint8_t* bytes, size_t size, const std::string& dataFolder,
                              const ReplayLimits& limits = {});
