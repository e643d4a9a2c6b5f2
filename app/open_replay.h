// open_replay.h -- a recording checked for a replay, the one way every entry point opens one
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/program_origin.h"
#include "platform/file_handle.h"
#include "recording/recording_reader.h"

enum class ReplayPolicy : uint8_t {
    SameGame,  // a recording of other rules or other data is refused
    Anyway,    // it is replayed, its differences told as warnings (--replay-anyway)
};

enum class ReplayRefusal : uint8_t {
    None,
    Unreadable,  // corrupted, of another format, past the reader's limits
    OtherRules,  // played on another version of the game's rules
    OtherData,   // on other data files
};

// A recording read through once and rewound, ready for PlaybackHost::open, or why not.
struct OpenedReplay {
    ReplayRefusal refusal = ReplayRefusal::None;
    std::string reason;  // for people, without the file's name; empty when not refused
    FileHandle file;
    RecordingSummary summary;
    // What differs from this program's rules and data, which the policy let through.
    std::vector<OriginDifference> differences;
};

// The recording in `file` checked against the rules and data of `here` under `policy`.
OpenedReplay openReplay(FileHandle file, const RecordingOrigin& here, ReplayPolicy policy);
