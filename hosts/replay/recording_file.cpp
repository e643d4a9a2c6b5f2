// recording_file.cpp -- the recording written: varints, delta-coded IEEE bits, checksummed chunks
#include "hosts/replay/recording_file.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "hosts/replay/recording_coding.h"
#include "hosts/replay/recording_deflate.h"
#include "platform/double_bits.h"

namespace {

// Turns the host's answers into the bytes of a recording: each call appends records to the
// encoder's `pending`, and takeChunk deflates what has gathered there and frames it with a length
// and a checksum. Readings are coded against what the encoder last saw of the clocks, so they must
// be encoded in the order they were answered. The deflater is shared too, so chunks belong in the
// file in the order taken, after the header.
constexpr uint64_t largestInlineNumber = (uint64_t(1) << (64 - codeBits)) - 1;

// Seven bits a byte, lowest first, the top bit set on all but the last: 300 becomes AC 02.
void putVarint(std::vector<uint8_t>& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(uint8_t(value));
}

// Keeps small differences of either sign short: -1 gives 1, 1 gives 2, -3 gives 5.
uint64_t zigzag(int64_t value) {
    return (uint64_t(value) << 1) ^ uint64_t(value >> 63);
}

// A record: its code and a number, in one varint when the number fits beside the code.
void putRecord(std::vector<uint8_t>& out, uint64_t code, uint64_t number) {
    // The number goes in plus one, as a 0 above the code says that it follows by itself. Number 5
    // with code 4 gives (6 << 3) | 4 = 52, one byte.
    if (number >= largestInlineNumber) {
        putVarint(out, code);
        putVarint(out, number);
    } else {
        putVarint(out, ((number + 1) << codeBits) | code);
    }
}

// The whole microseconds that give `seconds` exactly, as the window's clocks read.
std::optional<int64_t> microsecondsOf(double seconds) {
    // Negated so that NaN fails it too and does not reach llround.
    if (!(std::fabs(seconds) < double(largestMicroseconds) / microsecondsPerSecond))
        return std::nullopt;
    const int64_t count = std::llround(seconds * microsecondsPerSecond);
    // Compares bits, not values: -0.0 would come back as +0.0, so it is left to the bit coding.
    if (doubleBits(double(count) / microsecondsPerSecond) != doubleBits(seconds)) {
        return std::nullopt;
    }
    return count;
}

// The record of a reading: when it is a whole number of microseconds, their difference from
// the prediction, else the delta of its bits from the clock's last ones.
void encodeReading(RecordingEncoder& encoder, RecordedKind kind, ClockCoding& clock,
                   double seconds) {
    const uint64_t bits = doubleBits(seconds);
    if (const std::optional<int64_t> micros = microsecondsOf(seconds)) {
        // Predicted before takeMicroseconds moves the counts on; the reader keeps the same order.
        const uint64_t predicted = predictedMicroseconds(clock, encoder.monotonic);
        putRecord(encoder.pending, uint64_t(kind) | microsecondsCode,
                  zigzag(int64_t(uint64_t(*micros) - predicted)));
        takeMicroseconds(clock, encoder.monotonic, *micros);
    } else {
        putRecord(encoder.pending, uint64_t(kind), zigzag(int64_t(bits - clock.lastBits)));
    }
    // Kept for both codings, so a delta of bits can follow a reading in microseconds.
    clock.lastBits = bits;
}

}  // namespace

RecordingEncoder makeRecordingEncoder() {
    RecordingEncoder encoder;
    encoder.deflater = makeDeflater();
    return encoder;
}

std::vector<uint8_t> recordingHeader(const std::string& programVersion) {
    std::vector<uint8_t> header(magic.begin(), magic.end());
    putVarint(header, recordingFormatVersion);
    const size_t length = std::min<size_t>(programVersion.size(), 255);
    header.push_back(uint8_t(length));
    header.insert(header.end(), programVersion.begin(), programVersion.begin() + length);
    return header;
}

void encodeMonotonic(RecordingEncoder& encoder, double seconds) {
    encodeReading(encoder, RecordedKind::Monotonic, encoder.monotonic, seconds);
}

void encodeTimeOfDay(RecordingEncoder& encoder, double seconds) {
    encodeReading(encoder, RecordedKind::TimeOfDay, encoder.timeOfDay, seconds);
}

void encodePump(RecordingEncoder& encoder, const HostEvent* events, size_t count) {
    // The count goes in without the plus one of putRecord: a pump without events has 0 here.
    putVarint(encoder.pending, (uint64_t(count) << codeBits) | pumpCode);
    for (size_t at = 0; at < count; ++at) {
        const HostEvent& event = events[at];
        putVarint(encoder.pending, uint64_t(event.type) << typeShift |
                                       (event.repeat ? repeatBit : 0) |
                                       (event.extended ? extendedBit : 0) | event.scanCode);
    }
}

void encodeEnd(RecordingEncoder& encoder) {
    putVarint(encoder.pending, endCode);
}

std::vector<uint8_t> takeChunk(RecordingEncoder& encoder) {
    std::vector<uint8_t> deflated;
    deflatePiece(*encoder.deflater, encoder.pending.data(), encoder.pending.size(), deflated);
    encoder.pending.clear();
    std::vector<uint8_t> chunk;
    putVarint(chunk, deflated.size());
    chunk.insert(chunk.end(), deflated.begin(), deflated.end());
    const uint32_t checksum = chunkChecksum(deflated.data(), deflated.size());
    for (int shift = 0; shift < 32; shift += 8)
        chunk.push_back(uint8_t(checksum >> shift));
    return chunk;
}
