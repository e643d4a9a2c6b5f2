// recording_reader.h -- a recording file's bytes read back into its calls, or the reason not
#pragma once

#include <cstddef>
#include <cstdint>

#include "hosts/replay/recording_file.h"
#include "platform/result.h"

// Reads a whole recording file's bytes. Every reading is decoded to its exact bits. A fault
// gives its reason: "not a Skyward recording", "recording format version N, this program
// reads version 1", "cut short at byte N", "corrupted at byte N (...)". Never reads outside
// `bytes`; what it keeps grows with the size of the input only.
Result<Recording> parseRecording(const uint8_t* bytes, size_t size);
