// recording_file.h -- the recording file: what a host answered the machine, call by call
//
// The file is a header (the magic text "Skyward recording\n", the format version as a
// varint, the program's version as a length byte and its text) and then chunks, each a varint
// length, that many bytes and their CRC-32 (4 bytes, little end first). The chunks' bytes,
// one after the other, are a raw deflate stream (RFC 1951) of the records, flushed (a sync
// flush) at the end of each chunk so that each gives whole records: a file cut between
// chunks (a killed program) still reads. A record is a varint, a code in its low 3 bits
// and a number above them:
//   0 monotonic reading  the zigzag delta of its IEEE bits from the last monotonic reading,
//                        plus 1 (0: the delta follows as a varint of its own)
//   1 time of day        the same, from the last time of day
//   4, 5                 the same readings when they are a whole number of microseconds
//                        (the value is that count / 1e6): the zigzag difference from the
//                        clock's last count moved on by what the monotonic count moved since
//   2 pump               the number of events; one varint per event follows: the scan code
//                        in bits 0-7, extended in bit 8, repeat in bit 9, the type above
//   3 end                0: a normal end, the last record of the file
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/replay/recording_deflate.h"
#include "platform/host.h"

constexpr int recordingFormatVersion = 1;

enum class RecordedKind : uint8_t { Monotonic, TimeOfDay, Pump };

// One answer of the host: a reading (`value`) or a pump (its events in Recording::events).
struct RecordedCall {
    RecordedKind kind = RecordedKind::Monotonic;
    double value = 0;
    uint32_t firstEvent = 0;
    uint32_t eventCount = 0;
};

struct Recording {
    std::string programVersion;
    std::vector<RecordedCall> calls;
    std::vector<HostEvent> events;
    // Whether the file has its end record: false for a program that was killed or crashed.
    bool complete = false;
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

// A fresh encoder; throws std::bad_alloc when the deflater gets no memory.
RecordingEncoder makeRecordingEncoder();
// The header of a file made by the program of version `programVersion` (at most 255 bytes).
std::vector<uint8_t> recordingHeader(const std::string& programVersion);
void encodeMonotonic(RecordingEncoder& encoder, double seconds);
void encodeTimeOfDay(RecordingEncoder& encoder, double seconds);
void encodePump(RecordingEncoder& encoder, const HostEvent* events, size_t count);
void encodeEnd(RecordingEncoder& encoder);
// The pending records as one chunk, ready to be written; empties `pending`.
std::vector<uint8_t> takeChunk(RecordingEncoder& encoder);
