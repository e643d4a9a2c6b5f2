// program_origin.h -- this program and the data files it runs on, as a recording names them
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording/recording_file.h"

// The SHA-256 of the game's sources (the virtual PC, the loaders, the palette module, the
// game) as 64 hexadecimal digits, taken when the program was built.
extern const char programFingerprint[];

// This program as `version`, with a digest of each of the game's data files as it finds them
// from `dataFolder` (the current directory first), and the time of day now.
RecordingOrigin thisProgramOrigin(const std::string& version, const std::string& dataFolder);
// The file of that name among those `origin` names; null when it names none.
const DataFileDigest* findDataFile(const RecordingOrigin& origin, const std::string& name);
enum class OriginDifferenceKind : uint8_t {
    OtherRules,  // played on another version of the game's rules
    OtherData,   // on a title picture or sprite files that differ from these, or none
};

struct OriginDifference {
    OriginDifferenceKind kind = OriginDifferenceKind::OtherRules;
    std::string text;  // for people: "made by rules 2 of the game, ...", "made with another X"
};

// What differs between the rules and data that a recording was played on and these; empty
// when nothing does. The build that made it is not among them: every build of the same rules
// plays the same game. A version 1 recording names no data and is of rules 1.
std::vector<OriginDifference> originDifferences(const RecordingOrigin& recorded,
                                                const RecordingOrigin& current);
