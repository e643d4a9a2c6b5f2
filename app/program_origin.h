// program_origin.h -- this program and the data files it runs on, as a recording names them
#pragma once

#include <string>
#include <vector>

#include "hosts/replay/recording_file.h"

// The SHA-256 of the game's sources (the virtual PC, the loaders, the palette module, the
// game) as 64 hexadecimal digits, taken when the program was built.
extern const char programFingerprint[];

// This program as `version`, with a digest of each of the game's data files as it finds them
// from `dataFolder` (the current directory first), and the time of day now.
RecordingOrigin thisProgramOrigin(const std::string& version, const std::string& dataFolder);
// The file of that name among those `origin` names; null when it names none.
const DataFileDigest* findDataFile(const RecordingOrigin& origin, const std::string& name);
// What differs between the program and data that made a recording and these, one line each
// ("made by another program: ...", "title.gif differs"); empty when nothing does. A version 1
// recording names no fingerprint and no data, so only its version is compared.
std::vector<std::string> originDifferences(const RecordingOrigin& recorded,
                                           const RecordingOrigin& current);
