// recording_file.h -- the recording file: what a host answered the machine, call by call
//
// docs/recording-format.md describes the file byte by byte. In short: a header (the magic
// text, the format version, tagged fields that name the program and the data files it ran on,
// and the header's CRC-32), then checksummed chunks whose bytes, one after the other, are a
// raw deflate stream of the records, flushed at the end of each chunk so that each gives whole
// records: a file cut between chunks (a killed program) still reads. The records are the
// clock readings, the pumps with their events, the checkpoints and the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/checkpoint.h"
#include "platform/host.h"
#include "recording/recording_deflate.h"

constexpr int recordingFormatVersion = 2;

// A data file as the program found it when the recording began.
struct DataFileDigest {
    std::string name;
    bool present = false;
    uint64_t digest = 0;  // of its bytes (platform/digest.h), when present
};

// What made the recording: the game's rules, the data it ran on, and the build that played it.
struct RecordingOrigin {
    // The rules of the game it was played on; a file that names none is of rules 1.
    int64_t rulesVersion = 1;
    // The build, for people: its version text and its fingerprint as 64 hexadecimal digits
    // (empty in a version 1 file). Builds of the same rules replay each other's recordings.
    std::string programVersion;
    std::string fingerprint;
    std::vector<DataFileDigest> dataFiles;
    // When the recording began, in seconds since 1970-01-01 UTC; 0 when unknown.
    int64_t startedAt = 0;
};

struct RecordingHeader {
    int formatVersion = recordingFormatVersion;
    RecordingOrigin origin;
    // The file names its rules, and with them its end checkpoint covers the last clock
    // reading before it (coveredEndCheckpoint); files written before lack both.
    bool rulesStated = false;
};

enum class RecordedKind : uint8_t { Monotonic, TimeOfDay, Pump, Checkpoint };

// One answer of the host: a reading (`value`), a pump (its events, kept beside the calls) or
// a checkpoint that the program handed the host.
struct RecordedCall {
    RecordedKind kind = RecordedKind::Monotonic;
    double value = 0;
    uint32_t firstEvent = 0;
    uint32_t eventCount = 0;
    Checkpoint checkpoint;
};

// What the next reading of one clock is coded from.
struct ClockCoding {
    uint64_t lastBits = 0;
    int64_t lastMicroseconds = 0;
    // The monotonic clock's microseconds when this clock last read a whole number of them.
    int64_t monotonicAtLast = 0;
};

// The state of a recording being encoded as the calls come.
struct RecordingEncoder {
    std::vector<uint8_t> pending;  // records not yet taken into a chunk
    ClockCoding monotonic;
    ClockCoding timeOfDay;
    DeflaterHandle deflater;
};

// `checkpoint` as a file that states its rules keeps it: an end checkpoint's state digest goes
// on over the bits of `clock`, the last monotonic reading before it, so that the play time is
// proven with the game.
Checkpoint coveredEndCheckpoint(const Checkpoint& checkpoint, double clock);

// A fresh encoder; throws std::bad_alloc when the deflater gets no memory.
RecordingEncoder makeRecordingEncoder();
// The header of a file made by the program and on the data that `origin` names (a program
// version of at most 255 bytes, a fingerprint of 64 hexadecimal digits or none), stating its
// rules unless it is to read as one written before they were stated.
std::vector<uint8_t> recordingHeader(const RecordingOrigin& origin, bool statesRules = true);
void encodeMonotonic(RecordingEncoder& encoder, double seconds);
void encodeTimeOfDay(RecordingEncoder& encoder, double seconds);
void encodePump(RecordingEncoder& encoder, const HostEvent* events, size_t count);
void encodeCheckpoint(RecordingEncoder& encoder, const Checkpoint& checkpoint);
void encodeEnd(RecordingEncoder& encoder);
// The pending records as one chunk, ready to be written; empties `pending`.
std::vector<uint8_t> takeChunk(RecordingEncoder& encoder);
