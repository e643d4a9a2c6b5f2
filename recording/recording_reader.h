// recording_reader.h -- a recording file read back chunk by chunk, checked as it goes
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "platform/result.h"
#include "recording/recording_file.h"
#include "recording/recording_inflate.h"

// The reader's limits: what a file, its play time and its records may come to at most. A
// game of an hour takes about 3 MiB of file and 10 MiB of records.
inline constexpr uint64_t maxRecordingBytes = uint64_t(16) << 20;
inline constexpr double maxRecordedPlaySeconds = 4 * 3600.0;
inline constexpr uint64_t maxRecordBytes = uint64_t(48) << 20;

// A recording being read from a stdio stream (not owned), which it reads at most
// maxRecordingBytes of. The header is read first; then the calls, one at a time, while only
// the chunk they are in is held.
struct RecordingReader {
    std::FILE* file = nullptr;
    uint64_t bytesRead = 0;
    RecordingHeader header;
    InflaterHandle inflater;
    std::vector<uint8_t> records;  // the chunk being read, inflated
    uint64_t chunkAt = 0;          // where it starts in the file
    size_t recordAt = 0;
    uint64_t recordBytes = 0;  // inflated so far
    ClockCoding monotonic;
    ClockCoding timeOfDay;
    bool monotonicSeen = false;
    double firstMonotonic = 0;
    bool ended = false;  // the end record was read
    // The first fault met, as the reason to show after the file's name.
    std::string fault;
};

enum class ReadOutcome : uint8_t {
    Call,   // the next call was read
    End,    // the end record: the program ended there
    Cut,    // the file stops before an end record: its program was stopped
    Fault,  // reader.fault says why
};

// A reader on `file` with its header read, or the reason the file is refused: "not a Skyward
// recording", "recording format version N, this program reads versions 1 and 2", "cut short
// at byte N", "corrupted at byte N (...)", or a limit passed.
Result<std::unique_ptr<RecordingReader>> openRecordingReader(std::FILE* file);
// The next call into `call`; a pump's events are appended to `events`, from `call.firstEvent`.
ReadOutcome readNextCall(RecordingReader& reader, RecordedCall& call,
                         std::vector<HostEvent>& events);

// A recording file opened for reading: a regular file of at most maxRecordingBytes, or
// "PATH: reason" (the system's reason when it cannot be opened).
Result<FileHandle> openRecordingFile(const std::string& path);

// What a whole recording holds, read through to its end.
struct RecordingSummary {
    RecordingHeader header;
    bool complete = false;  // it ends with the end record
    uint64_t calls = 0;
    uint64_t checkpoints = 0;
    double firstClock = 0;  // its first and last monotonic readings
    double lastClock = 0;
    // The last monotonic reading before its last checkpoint (the first reading without one):
    // how far its checkpoints prove the play. Of a whole game, the end's.
    double checkpointClock = 0;
    bool hasCheckpoint = false;
    Checkpoint lastCheckpoint;
    int32_t highestRound = 0;  // the highest round any checkpoint shows
    uint64_t fileBytes = 0;
};

// Reads `file` from where it stands to its end; a fault is the reader's reason.
Result<RecordingSummary> summarizeRecording(std::FILE* file);
