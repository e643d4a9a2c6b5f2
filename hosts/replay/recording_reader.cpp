// recording_reader.cpp -- a recording file read back and checked, record by record
#include "hosts/replay/recording_reader.h"

#include <bit>
#include <cmath>
#include <cstring>

#include <zlib.h>

#include "hosts/replay/recording_coding.h"
#include "hosts/replay/recording_deflate.h"

namespace {

// Far above what a writer puts in one chunk; more is a corrupted chunk.
constexpr uint64_t maxChunkSize = 1 << 20;
// Bounds what a small chunk can inflate to. Output grows in steps of 16384 bytes, and a chunk that
// fills all 64 of them is refused.
constexpr size_t maxChunkRecordBytes = 1 << 20;
// Nine bytes carry 63 bits, so a 64-bit number needs a tenth for its last bit.
constexpr size_t maxVarintBytes = 10;
// Types numbered above Quit are refused; one added after it in the enum needs this bound moved.
constexpr uint64_t largestType = uint64_t(HostEventType::Quit);
// Raw deflate: the chunks carry their own checksums.
constexpr int rawDeflateWindowBits = -15;

// Undoes zigzag: 5 gives 2 ^ -1 = -3.
int64_t unzigzag(uint64_t value) {
    return int64_t(value >> 1) ^ -int64_t(value & 1);
}

// Bytes [at, end) of `bytes`, and the first fault met in them.
struct ByteReader {
    const uint8_t* bytes;
    size_t at;
    size_t end;
    // Empty means no fault. The first one stays, as later ones may only follow from it; callers
    // that reword it assign it directly.
    std::string fault;

    bool failed() const { return !fault.empty(); }
    void fail(const std::string& reason) {
        if (fault.empty())
            fault = reason;
    }
};

// Faults as "cut short" (the bytes end inside the number) or "a number too long".
uint64_t takeVarint(ByteReader& reader) {
    // A fault gives 0, which is also a valid number, so callers must ask failed() before they
    // trust the result.
    uint64_t value = 0;
    for (size_t count = 0; count < maxVarintBytes; ++count) {
        if (reader.at >= reader.end) {
            reader.fail("cut short");
            return 0;
        }
        const uint8_t byte = reader.bytes[reader.at++];
        // The tenth byte has room for bit 63 alone; a larger value would overflow or ask for an
        // eleventh byte.
        if (count == maxVarintBytes - 1 && byte > 1)
            break;
        value |= uint64_t(byte & 0x7F) << (7 * count);
        if (!(byte & 0x80))
            return value;
    }
    reader.fail("a number too long");
    return 0;
}

// Lives for the whole file, since deltas reach back across chunks and an end record rules out
// records in later chunks as well.
struct DecodeState {
    ClockCoding monotonic;
    ClockCoding timeOfDay;
    bool monotonicSeen = false;
    bool ended = false;
};

// The value a reading's record gives, as encodeReading coded it; NaN when it has none.
double decodedValue(ClockCoding& clock, const ClockCoding& monotonic, bool inMicroseconds,
                    int64_t delta) {
    // Any bit pattern can come out here, infinities and NaN included; decodeReading checks for
    // them. The microsecond counts stay as they are, as in encodeReading.
    if (!inMicroseconds)
        return std::bit_cast<double>(clock.lastBits + uint64_t(delta));
    // Added unsigned, so that a corrupted delta wraps instead of overflowing a signed number.
    const auto micros = int64_t(predictedMicroseconds(clock, monotonic) + uint64_t(delta));
    if (micros >= largestMicroseconds || micros <= -largestMicroseconds)
        return std::nan("");
    takeMicroseconds(clock, monotonic, micros);
    // The same division that microsecondsOf tested, so the reading comes back bit for bit.
    return double(micros) / microsecondsPerSecond;
}

void decodeReading(ByteReader& records, DecodeState& state, Recording& recording, uint64_t code,
                   uint64_t rest) {
    // Undoes putRecord's plus one: a `rest` of 6 is delta 5, and 0 means that the delta is the
    // next varint.
    const uint64_t delta = rest == 0 ? takeVarint(records) : rest - 1;
    if (records.failed())
        return;
    const auto kind = RecordedKind(code & ~microsecondsCode);
    const bool monotonic = kind == RecordedKind::Monotonic;
    ClockCoding& clock = monotonic ? state.monotonic : state.timeOfDay;
    const double last = std::bit_cast<double>(clock.lastBits);
    const double value =
        decodedValue(clock, state.monotonic, code & microsecondsCode, unzigzag(delta));
    if (!std::isfinite(value))
        return records.fail("a time that is not a number");
    // An equal reading is allowed, and the first has nothing to be compared with. The time of day
    // may go back, as a clock that is set does.
    if (monotonic && state.monotonicSeen && value < last)
        return records.fail("a monotonic time that goes back");
    state.monotonicSeen |= monotonic;
    clock.lastBits = std::bit_cast<uint64_t>(value);
    recording.calls.push_back({kind, value, 0, 0});
}

void decodePump(ByteReader& records, Recording& recording, uint64_t count) {
    RecordedCall pump{RecordedKind::Pump, 0, uint32_t(recording.events.size()), 0};
    // `count` comes from the file and is not used to reserve memory: each event takes at least a
    // byte, so a false count soon runs out of records.
    for (uint64_t taken = 0; taken < count && !records.failed(); ++taken) {
        const uint64_t bits = takeVarint(records);
        // Checked before the cast below, which would accept any number.
        if ((bits >> typeShift) > largestType)
            return records.fail("an event of no known type");
        recording.events.push_back({HostEventType(bits >> typeShift), uint8_t(bits),
                                    (bits & extendedBit) != 0, (bits & repeatBit) != 0});
        ++pump.eventCount;
    }
    recording.calls.push_back(pump);
}

// The records of one chunk; a record must not run past its chunk.
void decodeRecords(ByteReader& records, DecodeState& state, Recording& recording) {
    while (records.at < records.end && !records.failed()) {
        // Asked before each record, so the end record must be the last in its chunk too.
        if (state.ended)
            return records.fail("records after the end");
        const uint64_t record = takeVarint(records);
        const uint64_t code = record & ((1u << codeBits) - 1);
        const uint64_t rest = record >> codeBits;
        if (records.failed())
            break;
        // The whole record is compared, so an end code with a number above it is a fault. Of the
        // codes left after end and pump, 0, 1, 4 and 5 are readings and 6 and 7 unknown.
        if (record == endCode)
            state.ended = true;
        else if (code == endCode)
            records.fail("an end record with more in it");
        else if (code == pumpCode)
            decodePump(records, recording, rest);
        else if (code <= (microsecondsCode | uint64_t(RecordedKind::TimeOfDay)))
            decodeReading(records, state, recording, code, rest);
        else
            records.fail("a record of no known kind");
    }
    // The chunk itself was complete and its checksum matched, so this is no sign of a shortened
    // file and must not read like one.
    if (records.fault == "cut short")
        records.fault = "a record runs past its chunk";
}

std::string cutShortAt(size_t at) {
    return "cut short at byte " + std::to_string(at);
}

void readHeader(ByteReader& file, Recording& recording) {
    // The size is tested first, so that memcmp stays inside the bytes.
    if (file.end < magic.size() || std::memcmp(file.bytes, magic.data(), magic.size()) != 0)
        return file.fail("not a Skyward recording");
    file.at = magic.size();
    const uint64_t version = takeVarint(file);
    if (file.failed()) {
        file.fault =
            file.fault == "cut short"
                ? cutShortAt(file.end)
                : "corrupted at byte " + std::to_string(magic.size()) + " (" + file.fault + ")";
        return;
    }
    if (version != recordingFormatVersion) {
        return file.fail("recording format version " + std::to_string(version) +
                         ", this program reads version " + std::to_string(recordingFormatVersion));
    }
    if (file.at >= file.end)
        return file.fail(cutShortAt(file.end));
    const size_t length = file.bytes[file.at++];
    // Subtracted rather than added to `at`, which is at most `end` here, so nothing can wrap.
    if (file.end - file.at < length)
        return file.fail(cutShortAt(file.end));
    recording.programVersion.assign(reinterpret_cast<const char*>(file.bytes + file.at), length);
    file.at += length;
}

// One serves all chunks, because they are pieces of a single deflate stream and may refer back to
// earlier ones. It is not copied, as inflateEnd must release its state once.
struct Inflater {
    z_stream stream{};
    // Must stay declared after `stream`, which it initializes; a failure shows at the first chunk.
    bool ready = inflateInit2(&stream, rawDeflateWindowBits) == Z_OK;
    Inflater() = default;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() { inflateEnd(&stream); }
};

// The records that a chunk's deflated bytes give; false for bytes that do not decode or
// give more than a chunk may hold.
bool inflateChunk(Inflater& inflater, const uint8_t* bytes, size_t size,
                  std::vector<uint8_t>& records) {
    constexpr size_t step = 16384;
    z_stream& stream = inflater.stream;
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = uInt(size);
    records.clear();
    for (;;) {
        const size_t done = records.size();
        if (done >= maxChunkRecordBytes)
            return false;
        // Growing may move the buffer, so next_out is set anew on each round.
        records.resize(done + step);
        stream.next_out = records.data() + done;
        stream.avail_out = uInt(step);
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        records.resize(done + step - stream.avail_out);
        // Z_BUF_ERROR only says that no progress was possible, as when the last round used up the
        // input and exactly filled the output. Z_STREAM_END is refused: a chunk ends in a flush,
        // not in the stream's end.
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        // Room left over shows that nothing more is held back; with a full buffer, another round
        // must ask.
        if (stream.avail_in == 0 && stream.avail_out > 0)
            return true;
        // Input is left but nothing moves, so another round would repeat this one without end.
        if (result == Z_BUF_ERROR && stream.avail_out > 0)
            return false;
    }
}

void readChunk(ByteReader& file, Inflater& inflater, DecodeState& state, Recording& recording) {
    const size_t chunkAt = file.at;
    const std::string corrupted = "corrupted at byte " + std::to_string(chunkAt) + " (";
    const uint64_t length = takeVarint(file);
    if (file.failed()) {
        file.fault =
            file.fault == "cut short" ? cutShortAt(file.end) : corrupted + file.fault + ")";
        return;
    }
    if (length == 0 || length > maxChunkSize)
        return file.fail(corrupted + "a chunk length of " + std::to_string(length) + ")");
    // `length` is bounded above, so this sum cannot wrap.
    if (file.end - file.at < length + checksumSize)
        return file.fail(cutShortAt(file.end));
    const uint8_t* payload = file.bytes + file.at;
    const uint8_t* stored = payload + length;
    const uint32_t checksum = uint32_t(stored[0]) | uint32_t(stored[1]) << 8 |
                              uint32_t(stored[2]) << 16 | uint32_t(stored[3]) << 24;
    // Checked before inflating, so damaged bytes are reported as such and do not reach the shared
    // inflater.
    if (checksum != chunkChecksum(payload, length))
        return file.fail(corrupted + "a chunk whose checksum does not match)");
    std::vector<uint8_t> bytes;
    if (!inflater.ready || !inflateChunk(inflater, payload, length, bytes))
        return file.fail(corrupted + "deflated data that does not decode)");
    ByteReader records{bytes.data(), 0, bytes.size(), {}};
    decodeRecords(records, state, recording);
    if (records.failed())
        return file.fail(corrupted + records.fault + ")");
    // Moves on by at least one byte of data and the checksum, so parseRecording's loop comes to an
    // end.
    file.at += length + checksumSize;
}

}  // namespace

Result<Recording> parseRecording(const uint8_t* bytes, size_t size) {
    Recording recording;
    ByteReader file{bytes, 0, size, {}};
    readHeader(file, recording);
    Inflater inflater;
    DecodeState state;
    while (!file.failed() && file.at < file.end)
        readChunk(file, inflater, state, recording);
    // A fault in any chunk gives up the whole recording, including the calls already decoded.
    if (file.failed())
        return Failure{file.fault};
    // A file that stops between chunks, or right after its header, is no failure: it gives what it
    // holds, with `complete` false.
    recording.complete = state.ended;
    return recording;
}
