// recording_info.h -- what a recording holds, told one field a line
#pragma once

#include <string>

#include "recording/recording_file.h"

// Prints the recording at `path`'s format, program and data (and whether they are those of
// `current`), date, play time, rounds, final round and progress, and checkpoints, as
// "field: value" lines on stdout. Returns 0, or 2 with "FILE: reason" on stderr for a file
// that the replay would refuse.
int showRecordingInfo(const std::string& path, const RecordingOrigin& current);
