// recording_file.cpp -- varints, delta-coded IEEE bits, deflated and checksummed chunks
#include "platform/host/recording_file.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include <zlib.h>

namespace {

// Turns clock readings and host events into a compact byte stream and back. The encode functions
// append varint records to encoder.pending; takeChunk deflates them and frames them with a length
// and a CRC-32. parseRecording checks the header, then inflates and decodes the chunks in order.
// Clock state and the deflate stream run on from chunk to chunk, so a chunk means nothing without
// those before it, and a change to the prediction on one side has to be matched on the other.
constexpr std::string_view magic = "Skyward recording\n";
constexpr size_t checksumSize = 4;
// Far above what a writer puts in one chunk; more is a corrupted chunk.
constexpr uint64_t maxChunkSize = 1 << 20;
constexpr size_t maxChunkRecordBytes = 1 << 20;
// Nine bytes of seven bits carry 63 bits of a 64-bit value; the tenth has room for the last one.
constexpr size_t maxVarintBytes = 10;
constexpr unsigned codeBits = 3;
// Readings use their RecordedKind as the code, with or without microsecondsCode, so those values
// must stay clear of the pump and end codes.
constexpr uint64_t pumpCode = 2;
constexpr uint64_t endCode = 3;
constexpr uint64_t microsecondsCode = 4;
constexpr uint64_t largestInlineNumber = (uint64_t(1) << (64 - codeBits)) - 1;
constexpr double microsecondsPerSecond = 1e6;
// Counts of microseconds that a double holds exactly.
constexpr int64_t largestMicroseconds = int64_t(1) << 53;
constexpr unsigned scanCodeBits = 8;
constexpr uint64_t extendedBit = 1u << scanCodeBits;
constexpr uint64_t repeatBit = extendedBit << 1;
// An event packs its scan code in bits 0 to 7, the extended flag in bit 8, the repeat flag in bit
// 9 and its type from bit 10 up.
constexpr unsigned typeShift = scanCodeBits + 2;
constexpr uint64_t largestType = uint64_t(HostEventType::Quit);
// Raw deflate: the chunks carry their own checksums.
constexpr int rawDeflateWindowBits = -15;
constexpr int deflateMemoryLevel = 8;

uint32_t checksumOf(const uint8_t* bytes, size_t size) {
    return uint32_t(crc32(crc32(0, nullptr, 0), bytes, uInt(size)));
}

void putVarint(std::vector<uint8_t>& out, uint64_t value) {
    // Seven bits at a time, lowest first, with the top bit set on each byte but the last: 300
    // becomes AC 02.
    while (value >= 0x80) {
        out.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(uint8_t(value));
}

uint64_t zigzag(int64_t value) {
    // Small values of either sign become small unsigned ones, which make short varints: 0, -1, 1,
    // -2 give 0, 1, 2, 3.
    return (uint64_t(value) << 1) ^ uint64_t(value >> 63);
}

int64_t unzigzag(uint64_t value) {
    return int64_t(value >> 1) ^ -int64_t(value & 1);
}

// A record: its code and a number, in one varint when the number fits beside the code.
void putRecord(std::vector<uint8_t>& out, uint64_t code, uint64_t number) {
    // The inline form stores number + 1, so that zero above the code can mean that the number
    // follows in its own varint. Code 4 with number 5 gives (6 << 3) | 4 = 52, a single byte.
    // Larger numbers would lose their top bits in the shift.
    if (number >= largestInlineNumber) {
        putVarint(out, code);
        putVarint(out, number);
    } else {
        putVarint(out, ((number + 1) << codeBits) | code);
    }
}

// The whole microseconds that give `seconds` exactly, as the window's clocks read.
std::optional<int64_t> microsecondsOf(double seconds) {
    // Written as a negated "less than" so that NaN is turned away too; the bound also keeps
    // llround within its range.
    if (!(std::fabs(seconds) < double(largestMicroseconds) / microsecondsPerSecond))
        return std::nullopt;
    const int64_t count = std::llround(seconds * microsecondsPerSecond);
    // Comparing bits, not values, keeps the round trip exact: -0.0 counts as 0 microseconds, but
    // would come back as +0.0, so it takes the other coding.
    if (std::bit_cast<uint64_t>(double(count) / microsecondsPerSecond) !=
        std::bit_cast<uint64_t>(seconds)) {
        return std::nullopt;
    }
    return count;
}

// The microseconds `clock` should read now: its last count moved on as far as the monotonic
// clock has moved since (the monotonic clock's own prediction is its last count).
uint64_t predictedMicroseconds(const ClockCoding& clock, const ClockCoding& monotonic) {
    // Unsigned, so that odd values wrap instead of overflowing. A clock last read at 5000000 when
    // the monotonic one stood at 2000000 is expected at 5016000 once the monotonic one has reached
    // 2016000.
    return uint64_t(clock.lastMicroseconds) + uint64_t(monotonic.lastMicroseconds) -
           uint64_t(clock.monotonicAtLast);
}

void takeMicroseconds(ClockCoding& clock, const ClockCoding& monotonic, int64_t micros) {
    clock.lastMicroseconds = micros;
    // Must come second: for the monotonic clock both references are the same object, and this has
    // to copy the count just stored. Its prediction then comes out as its own last count.
    clock.monotonicAtLast = monotonic.lastMicroseconds;
}

// The record of a reading: when it is a whole number of microseconds, their difference from
// the prediction, else the delta of its bits from the clock's last ones.
void encodeReading(RecordingEncoder& encoder, RecordedKind kind, ClockCoding& clock,
                   double seconds) {
    const uint64_t bits = std::bit_cast<uint64_t>(seconds);
    if (const std::optional<int64_t> micros = microsecondsOf(seconds)) {
        const uint64_t predicted = predictedMicroseconds(clock, encoder.monotonic);
        putRecord(encoder.pending, uint64_t(kind) | microsecondsCode,
                  zigzag(int64_t(uint64_t(*micros) - predicted)));
        // Only after the prediction has been used; decodedValue keeps the same order.
        takeMicroseconds(clock, encoder.monotonic, *micros);
    } else {
        // The microsecond state stays as it was here, and decodedValue leaves it alone in this
        // case too.
        putRecord(encoder.pending, uint64_t(kind), zigzag(int64_t(bits - clock.lastBits)));
    }
    // Set after either coding, so a later delta of bits starts from the latest reading whichever
    // way that one was written.
    clock.lastBits = bits;
}

// Bytes [at, end) of `bytes`, and the first fault met in them.
struct ByteReader {
    const uint8_t* bytes;
    size_t at;
    size_t end;
    std::string fault;

    bool failed() const { return !fault.empty(); }
    void fail(const std::string& reason) {
        // The first fault stands; those that follow from it do not replace it.
        if (fault.empty())
            fault = reason;
    }
};

// Faults as "cut short" (the bytes end inside the number) or "a number too long".
uint64_t takeVarint(ByteReader& reader) {
    uint64_t value = 0;
    for (size_t count = 0; count < maxVarintBytes; ++count) {
        if (reader.at >= reader.end) {
            reader.fail("cut short");
            return 0;
        }
        const uint8_t byte = reader.bytes[reader.at++];
        // The tenth byte can add only bit 63, so a value above 1 would overflow 64 bits or
        // announce an eleventh byte.
        if (count == maxVarintBytes - 1 && byte > 1)
            break;
        value |= uint64_t(byte & 0x7F) << (7 * count);
        if (!(byte & 0x80))
            return value;
    }
    reader.fail("a number too long");
    return 0;
}

// What the decoder carries from one chunk to the next, the counterpart of the clocks in
// RecordingEncoder.
struct DecodeState {
    ClockCoding monotonic;
    ClockCoding timeOfDay;
    bool monotonicSeen = false;
    bool ended = false;
};

// The value a reading's record gives, as encodeReading coded it; NaN when it has none.
double decodedValue(ClockCoding& clock, const ClockCoding& monotonic, bool inMicroseconds,
                    int64_t delta) {
    if (!inMicroseconds)
        return std::bit_cast<double>(clock.lastBits + uint64_t(delta));
    const auto micros = int64_t(predictedMicroseconds(clock, monotonic) + uint64_t(delta));
    // Outside this range a double no longer holds each count exactly. The NaN makes decodeReading
    // report a fault.
    if (micros >= largestMicroseconds || micros <= -largestMicroseconds)
        return std::nan("");
    takeMicroseconds(clock, monotonic, micros);
    return double(micros) / microsecondsPerSecond;
}

void decodeReading(ByteReader& records, DecodeState& state, Recording& recording, uint64_t code,
                   uint64_t rest) {
    // Undoes putRecord: zero means the number is in the next varint, else it is one less than what
    // is stored.
    const uint64_t delta = rest == 0 ? takeVarint(records) : rest - 1;
    if (records.failed())
        return;
    const auto kind = RecordedKind(code & ~microsecondsCode);
    const bool monotonic = kind == RecordedKind::Monotonic;
    ClockCoding& clock = monotonic ? state.monotonic : state.timeOfDay;
    const double last = std::bit_cast<double>(clock.lastBits);
    const double value =
        decodedValue(clock, state.monotonic, code & microsecondsCode, unzigzag(delta));
    // Catches both the NaN for a count out of range and raw bits that spell a NaN or an infinity.
    if (!std::isfinite(value))
        return records.fail("a time that is not a number");
    // The first monotonic reading has nothing before it to compare with, and equal readings pass.
    // The time of day may go back.
    if (monotonic && state.monotonicSeen && value < last)
        return records.fail("a monotonic time that goes back");
    state.monotonicSeen |= monotonic;
    clock.lastBits = std::bit_cast<uint64_t>(value);
    recording.calls.push_back({kind, value, 0, 0});
}

void decodePump(ByteReader& records, Recording& recording, uint64_t count) {
    // The events of all pumps share one vector; a pump holds the index of its first event and
    // their number.
    RecordedCall pump{RecordedKind::Pump, 0, uint32_t(recording.events.size()), 0};
    // A count larger than the data ends at the first failed read, so it cannot keep the loop
    // going.
    for (uint64_t taken = 0; taken < count && !records.failed(); ++taken) {
        const uint64_t bits = takeVarint(records);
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
        // The flag outlives the chunk, so records in a later chunk are refused as well.
        if (state.ended)
            return records.fail("records after the end");
        const uint64_t record = takeVarint(records);
        const uint64_t code = record & ((1u << codeBits) - 1);
        const uint64_t rest = record >> codeBits;
        if (records.failed())
            break;
        // The whole varint has to equal the code; an end code with bits above it is a fault.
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
    // The chunk itself was complete, so running out of bytes here means a bad record, not a file
    // that was cut off.
    if (records.fault == "cut short")
        records.fault = "a record runs past its chunk";
}

std::string cutShortAt(size_t at) {
    return "cut short at byte " + std::to_string(at);
}

void readHeader(ByteReader& file, Recording& recording) {
    // The size is tested first so that memcmp does not read past a short file.
    if (file.end < magic.size() || std::memcmp(file.bytes, magic.data(), magic.size()) != 0)
        return file.fail("not a Skyward recording");
    file.at = magic.size();
    const uint64_t version = takeVarint(file);
    if (file.failed()) {
        // Assigned directly because fail() would keep takeVarint's bare reason, which lacks the
        // position.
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
    if (file.end - file.at < length)
        return file.fail(cutShortAt(file.end));
    recording.programVersion.assign(reinterpret_cast<const char*>(file.bytes + file.at), length);
    file.at += length;
}

// One raw inflate stream for the whole recording, since later chunks may refer back to data from
// earlier ones. It is not copied because zlib's inner state belongs to this one z_stream. The
// stream has to be declared before `ready`, whose initializer sets it up.
struct Inflater {
    z_stream stream{};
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
        records.resize(done + step);
        stream.next_out = records.data() + done;
        stream.avail_out = uInt(step);
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        records.resize(done + step - stream.avail_out);
        // Z_BUF_ERROR only says that no progress was possible. It is normal when the output filled
        // a step exactly: with 16384 bytes of records, the second pass finds no input and adds
        // nothing. Z_STREAM_END counts as a failure, as takeChunk flushes the stream but never
        // finishes it.
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        // Input used up is not enough: with the output full, zlib may still hold bytes, so another
        // pass is made.
        if (stream.avail_in == 0 && stream.avail_out > 0)
            return true;
        if (result == Z_BUF_ERROR && stream.avail_out > 0)
            return false;
    }
}

void readChunk(ByteReader& file, Inflater& inflater, DecodeState& state, Recording& recording) {
    // Faults name the byte where the chunk's length starts, not the place inside it where decoding
    // stopped.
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
    // The length is already bounded, so adding the checksum's size cannot wrap.
    if (file.end - file.at < length + checksumSize)
        return file.fail(cutShortAt(file.end));
    const uint8_t* payload = file.bytes + file.at;
    const uint8_t* stored = payload + length;
    const uint32_t checksum = uint32_t(stored[0]) | uint32_t(stored[1]) << 8 |
                              uint32_t(stored[2]) << 16 | uint32_t(stored[3]) << 24;
    // Covers the deflated bytes, so damage is found before any of them reach the shared inflate
    // stream.
    if (checksum != checksumOf(payload, length))
        return file.fail(corrupted + "a chunk whose checksum does not match)");
    std::vector<uint8_t> bytes;
    if (!inflater.ready || !inflateChunk(inflater, payload, length, bytes))
        return file.fail(corrupted + "deflated data that does not decode)");
    ByteReader records{bytes.data(), 0, bytes.size(), {}};
    decodeRecords(records, state, recording);
    if (records.failed())
        return file.fail(corrupted + records.fault + ")");
    file.at += length + checksumSize;
}

}  // namespace

// Frees zlib's inner state first, while the z_stream that points to it still exists.
void DeflaterEnd::operator()(z_stream_s* stream) const {
    deflateEnd(stream);
    delete stream;
}

RecordingEncoder makeRecordingEncoder() {
    // The zeroed fields tell zlib to use its default allocator. On the heap the stream keeps its
    // address when the encoder is moved, which zlib needs because its state points back to it.
    auto stream = std::make_unique<z_stream>();
    if (deflateInit2(stream.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, rawDeflateWindowBits,
                     deflateMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
    RecordingEncoder encoder;
    // Handed over only after a successful init; until then a plain delete is enough to free it.
    encoder.deflater.reset(stream.release());
    return encoder;
}

std::vector<uint8_t> recordingHeader(const std::string& programVersion) {
    std::vector<uint8_t> header(magic.begin(), magic.end());
    putVarint(header, recordingFormatVersion);
    // The length is stored in one byte, so a longer version text is cut to 255 bytes.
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
    // The count goes straight above the code, without putRecord's + 1: two events give (2 << 3) |
    // 2 = 18, and an empty pump gives 2.
    putVarint(encoder.pending, (uint64_t(count) << codeBits) | pumpCode);
    for (size_t at = 0; at < count; ++at) {
        const HostEvent& event = events[at];
        putVarint(encoder.pending, uint64_t(event.type) << typeShift |
                                       (event.repeat ? repeatBit : 0) |
                                       (event.extended ? extendedBit : 0) | event.scanCode);
    }
}

void encodeEnd(RecordingEncoder& encoder) {
    // Goes to the pending bytes like the other records, so it takes one more takeChunk to come
    // out. No record may follow it.
    putVarint(encoder.pending, endCode);
}

std::vector<uint8_t> takeChunk(RecordingEncoder& encoder) {
    constexpr size_t step = 4096;
    std::vector<uint8_t> deflated;
    z_stream& stream = *encoder.deflater;
    stream.next_in = encoder.pending.data();
    stream.avail_in = uInt(encoder.pending.size());
    do {
        const size_t done = deflated.size();
        deflated.resize(done + step);
        stream.next_out = deflated.data() + done;
        stream.avail_out = uInt(step);
        // The sync flush brings out all pending records on a byte boundary, so the chunk can be
        // read without the next one, yet keeps the window for later chunks.
        deflate(&stream, Z_SYNC_FLUSH);
        deflated.resize(done + step - stream.avail_out);
    } while (stream.avail_out == 0);
    encoder.pending.clear();
    std::vector<uint8_t> chunk;
    putVarint(chunk, deflated.size());
    chunk.insert(chunk.end(), deflated.begin(), deflated.end());
    const uint32_t checksum = checksumOf(deflated.data(), deflated.size());
    // Lowest byte first, the order in which readChunk puts it together.
    for (int shift = 0; shift < 32; shift += 8)
        chunk.push_back(uint8_t(checksum >> shift));
    return chunk;
}

Result<Recording> parseRecording(const uint8_t* bytes, size_t size) {
    Recording recording;
    ByteReader file{bytes, 0, size, {}};
    readHeader(file, recording);
    Inflater inflater;
    DecodeState state;
    while (!file.failed() && file.at < file.end)
        readChunk(file, inflater, state, recording);
    // A fault anywhere gives up the whole recording, including chunks that decoded well.
    if (file.failed())
        return Failure{file.fault};
    // A file that stops cleanly between chunks still parses, but without an end record it is
    // marked incomplete.
    recording.complete = state.ended;
    return recording;
}
