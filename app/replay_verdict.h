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

// How the recording's time-of-day readings stand to its monotonic ones. A host reads its time
// of day as its monotonic clock plus an offset (where the clock started); each reading allows
// the offsets between it less the monotonic readings around it. `lowestOffset` is the largest
// of those lower bounds and `highestOffset` the smallest upper bound, unwrapped around the
// first reading's: a game whose clocks kept one pace has lowestOffset <= highestOffset.
struct ClockPairing {
    bool timeOfDayRead = false;
    double firstTimeOfDay = 0;
    double lowestOffset = 0;
    double highestOffset = 0;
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
    ClockPairing clocks;
    // What the game was, whatever its file: a digest (FNV-1a, as 16 hex digits) of its calls
    // as decoded, their readings, events and checkpoints, up to its end checkpoint; the same
    // game re-encoded, re-dated or with what follows its end changed has the same one. Empty
    // unless verified.
    std::string gameDigest;
};

// Replays the recording in `bytes` on the game's data files in `dataFolder`, headless and
// as fast as the CPU allows, and says whether it is a whole game of this program that replays
// to its end, checkpoint for checkpoint. Safe to call from several threads at once, each
// call on its own bytes.
ReplayVerdict verifyRecording(const uint8_t* bytes, size_t size, const std::string& dataFolder,
                              const ReplayLimits& limits = {});
