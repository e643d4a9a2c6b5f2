// recording_file.cpp -- the recording written: varints, delta-coded IEEE bits, checksummed chunks
#include "recording/recording_file.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "platform/digest.h"
#include "platform/double_bits.h"
#include "recording/recording_coding.h"
#include "recording/recording_deflate.h"

namespace {

// 2^61 - 1: putRecord stores number + 1 in the 61 bits above the code, so this number and larger
// ones do not fit.
constexpr uint64_t largestInlineNumber = (uint64_t(1) << (64 - codeBits)) - 1;

// Seven bits a byte, lowest group first, with the top bit set on each byte but the last: 300 goes
// out as AC 02.
void putVarint(std::vector<uint8_t>& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(uint8_t(value));
}

void putLittleEnd(std::vector<uint8_t>& out, uint64_t value, size_t bytes) {
    for (size_t at = 0; at < bytes; ++at)
        out.push_back(uint8_t(value >> (8 * at)));
}

// The size before the value lets a reader step over a field without knowing its tag.
void putField(std::vector<uint8_t>& out, uint64_t tag, const std::vector<uint8_t>& value) {
    putVarint(out, tag);
    putVarint(out, value.size());
    out.insert(out.end(), value.begin(), value.end());
}

// "00ff..." as its bytes; the text is the program's own fingerprint, so it is well formed.
std::vector<uint8_t> bytesOfHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

// A record: its code and a number, in one varint when the number fits beside the code.
void putRecord(std::vector<uint8_t>& out, uint64_t code, uint64_t number) {
    // A zero above the code says that the number follows in its own varint, which is why an inline
    // number is stored one higher. Code 4 with number 5 is (6 << 3) | 4 = 52, a single byte.
    if (number >= largestInlineNumber) {
        putVarint(out, code);
        putVarint(out, number);
    } else {
        putVarint(out, ((number + 1) << codeBits) | code);
    }
}

// The whole microseconds that give `seconds` exactly, as the window's clocks read.
std::optional<int64_t> microsecondsOf(double seconds) {
    // Written as a negated comparison so that NaN fails it too; llround then gets only values it
    // can represent.
    if (!(std::fabs(seconds) < double(largestMicroseconds) / microsecondsPerSecond))
        return std::nullopt;
    const int64_t count = std::llround(seconds * microsecondsPerSecond);
    // Comparing bits rather than values also turns away -0.0, which would come back as +0.0.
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
        // With both clocks last at 1000000, a monotonic reading of 1016667 is 16667 past its
        // prediction and zigzags to 33334. The prediction must be taken before takeMicroseconds
        // moves the clock on.
        const uint64_t predicted = predictedMicroseconds(clock, encoder.monotonic);
        putRecord(encoder.pending, uint64_t(kind) | microsecondsCode,
                  zigzag(int64_t(uint64_t(*micros) - predicted)));
        takeMicroseconds(clock, encoder.monotonic, *micros);
    } else {
        // The subtraction wraps modulo 2^64, so adding the delta to the last bits restores the
        // reading exactly. The microsecond count stays as it was, and the next prediction starts
        // from the last whole one.
        putRecord(encoder.pending, uint64_t(kind), zigzag(int64_t(bits - clock.lastBits)));
    }
    // Kept up in both branches, because the next delta of bits is counted from the latest reading
    // of either form.
    clock.lastBits = bits;
}

}  // namespace

// Mixes the bits of `clock` into the state digest of an End checkpoint, so that a differing clock
// shows up as a differing digest. Other kinds pass through unchanged.
Checkpoint coveredEndCheckpoint(const Checkpoint& checkpoint, double clock) {
    if (checkpoint.kind != CheckpointKind::End)
        return checkpoint;
    Checkpoint covered = checkpoint;
    covered.stateDigest = digestNumber(checkpoint.stateDigest, doubleBits(clock));
    return covered;
}

RecordingEncoder makeRecordingEncoder() {
    RecordingEncoder encoder;
    // takeChunk dereferences the deflater without a test, so an encoder has to be made here before
    // it is used.
    encoder.deflater = makeDeflater();
    return encoder;
}

std::vector<uint8_t> recordingHeader(const RecordingOrigin& origin, bool statesRules) {
    std::vector<uint8_t> fields;
    const std::string_view version(origin.programVersion.data(),
                                   std::min(origin.programVersion.size(), maxProgramVersionBytes));
    if (statesRules) {
        std::vector<uint8_t> rules;
        putVarint(rules, uint64_t(origin.rulesVersion));
        putField(fields, rulesVersionTag, rules);
    }
    putField(fields, programVersionTag, {version.begin(), version.end()});
    if (!origin.fingerprint.empty())
        putField(fields, fingerprintTag, bytesOfHex(origin.fingerprint));
    for (const DataFileDigest& file : origin.dataFiles) {
        std::vector<uint8_t> value;
        putVarint(value, file.name.size());
        value.insert(value.end(), file.name.begin(), file.name.end());
        // A missing file's value stops after its name; the absence of the digest bytes is what
        // marks it.
        if (file.present)
            putLittleEnd(value, file.digest, digestBytesInFile);
        putField(fields, dataFileTag, value);
    }
    if (origin.startedAt > 0) {
        std::vector<uint8_t> value;
        putVarint(value, uint64_t(origin.startedAt));
        putField(fields, startedAtTag, value);
    }
    std::vector<uint8_t> header(magic.begin(), magic.end());
    putVarint(header, recordingFormatVersion);
    // The fields are gathered in their own buffer first because their total size goes before them.
    putVarint(header, fields.size());
    header.insert(header.end(), fields.begin(), fields.end());
    // The checksum is worked out before its bytes are appended, and covers everything ahead of it,
    // the magic text included.
    putLittleEnd(header, chunkChecksum(header.data(), header.size()), checksumSize);
    return header;
}

void encodeMonotonic(RecordingEncoder& encoder, double seconds) {
    encodeReading(encoder, RecordedKind::Monotonic, encoder.monotonic, seconds);
}

// The prediction uses the latest monotonic count, so the order of the two clocks' readings is part
// of the coding and a decoder has to follow it.
void encodeTimeOfDay(RecordingEncoder& encoder, double seconds) {
    encodeReading(encoder, RecordedKind::TimeOfDay, encoder.timeOfDay, seconds);
}

void encodePump(RecordingEncoder& encoder, const HostEvent* events, size_t count) {
    // The count sits above the code as it is, without putRecord's added one: two events give (2 <<
    // 3) | 2 = 18. No events still make a record.
    putVarint(encoder.pending, (uint64_t(count) << codeBits) | pumpCode);
    for (size_t at = 0; at < count; ++at) {
        const HostEvent& event = events[at];
        // The scan code takes bits 0 to 7, extended bit 8, repeat bit 9 and the type the bits from
        // 10 up: type 1, extended, code 28 is 1024 + 256 + 28 = 1308.
        putVarint(encoder.pending, uint64_t(event.type) << typeShift |
                                       (event.repeat ? repeatBit : 0) |
                                       (event.extended ? extendedBit : 0) | event.scanCode);
    }
}

void encodeCheckpoint(RecordingEncoder& encoder, const Checkpoint& checkpoint) {
    std::vector<uint8_t>& out = encoder.pending;
    putVarint(out, uint64_t(checkpoint.kind) << codeBits | checkpointCode);
    // Zigzag keeps small negative numbers short: -1 becomes 1 and 1 becomes 2, where a plain cast
    // of -1 would take ten bytes.
    for (const int32_t number : {checkpoint.round, checkpoint.progress, checkpoint.energy})
        putVarint(out, zigzag(number));
    // Digests have a fixed width, as their high bits are usually set and a varint would come out
    // longer.
    putLittleEnd(out, checkpoint.stateDigest, digestBytesInFile);
    putLittleEnd(out, checkpoint.screenDigest, digestBytesInFile);
}

void encodeEnd(RecordingEncoder& encoder) {
    putVarint(encoder.pending, endCode);
}

// Turns the pending records into one chunk: size, deflated bytes, checksum of those deflated
// bytes. The deflater and the clocks' last values carry over from chunk to chunk, so chunks have
// to be kept in the order taken, and one that is lost makes the later ones unreadable.
std::vector<uint8_t> takeChunk(RecordingEncoder& encoder) {
    std::vector<uint8_t> deflated;
    deflatePiece(*encoder.deflater, encoder.pending.data(), encoder.pending.size(), deflated);
    encoder.pending.clear();
    std::vector<uint8_t> chunk;
    putVarint(chunk, deflated.size());
    chunk.insert(chunk.end(), deflated.begin(), deflated.end());
    putLittleEnd(chunk, chunkChecksum(deflated.data(), deflated.size()), checksumSize);
    return chunk;
}
