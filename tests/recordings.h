// recordings.h -- recordings made and read back in tests, without a game in between
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"
#include "recording/recording_file.h"

// A whole recording's calls, held at once.
struct Recording {
    RecordingHeader header;
    std::vector<RecordedCall> calls;
    std::vector<HostEvent> events;
    // Whether the file has its end record: false for a program that was killed or crashed.
    bool complete = false;
};

// The bytes of `recording` as the recording host writes them, with a chunk after every
// `callsPerChunk` calls and the end record when the recording is complete; of its header's
// format version (a version 1 file without its checkpoints) and with its rules stated or not.
// `chunkEnds`, when given, gets the size of the file after each chunk.
std::vector<uint8_t> recordingBytes(const Recording& recording, size_t callsPerChunk,
                                    std::vector<size_t>* chunkEnds = nullptr);
// Every call of the recording in `bytes`, or the reader's reason to refuse it.
Result<Recording> parseRecording(const std::vector<uint8_t>& bytes);
// The recording file at `path`; a file that does not parse throws std::runtime_error.
Recording readRecordingFile(const std::string& path);
// Writes `bytes` to `path`.
void writeBytesFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The bytes of the file at `path`.
std::vector<uint8_t> readBytesFile(const std::string& path);
