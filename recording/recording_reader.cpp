// recording_reader.cpp -- a recording file read back and checked, chunk by chunk
#include "recording/recording_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/double_bits.h"
#include "recording/recording_coding.h"
#include "recording/recording_deflate.h"
#include "recording/recording_inflate.h"
#include "recording/recording_text.h"

namespace {

// Far above what a writer puts in one chunk; more is a corrupted chunk.
constexpr uint64_t maxChunkSize = 1 << 20;
// Bounds what one chunk inflates to, apart from its size in the file, since a few deflated bytes
// can stand for very many.
constexpr size_t maxChunkRecordBytes = 1 << 20;
// Nine bytes of 7 bits carry 63 bits of a uint64_t, and a tenth carries the last one.
constexpr size_t maxVarintBytes = 10;
// Both bounds guard casts from file numbers to enums, so a value added after Quit or End is
// refused until its bound moves.
constexpr uint64_t largestType = uint64_t(HostEventType::Quit);
constexpr uint64_t largestCheckpointKind = uint64_t(CheckpointKind::End);
constexpr int firstVersion = 1;

// Used for the size found at opening and for the running count in readFileBytes, which also
// catches a file that grows while it is read.
const std::string sizeLimitFault = "larger than 16 MiB, the most a recording may be";

// Bytes [at, end) of `bytes`, and the first fault met in them.
struct ByteReader {
    // The offsets count from the start of `bytes`, not from where the view began, so a caller can
    // take `at` back as its own position.
    const uint8_t* bytes;
    size_t at;
    size_t end;
    const char* fault = nullptr;

    bool failed() const { return fault != nullptr; }
    // The first reason wins: after a fault the take functions give 0, and what later steps make of
    // that zero must not hide the cause. Only the pointer is kept, so the text has to outlive the
    // reader.
    void fail(const char* reason) {
        if (!fault)
            fault = reason;
    }
    size_t left() const { return end - at; }
};

// readNextCall recognises this fault by its address, so code that reports it must pass this
// constant and not a literal of the same text.
const char* const cutShort = "cut short";

// Faults as "cut short" (the bytes end inside the number) or "a number too long".
uint64_t takeVarint(ByteReader& reader) {
    // Most records are a byte.
    if (reader.at < reader.end && reader.bytes[reader.at] < 0x80)
        return reader.bytes[reader.at++];
    // Seven bits a byte, lowest first, the high bit saying that more follow: AC 02 gives 0x2C + (2
    // << 7) = 44 + 256 = 300.
    uint64_t value = 0;
    for (size_t count = 0; count < maxVarintBytes; ++count) {
        if (reader.at >= reader.end) {
            reader.fail(cutShort);
            return 0;
        }
        const uint8_t byte = reader.bytes[reader.at++];
        // The tenth byte is shifted by 63, so anything but 0 or 1 would lose bits or ask for an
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

uint64_t takeLittleEnd(ByteReader& reader, size_t bytes) {
    // Checked for the whole number at once, so a failed read moves nothing and the loop needs no
    // bounds check.
    if (reader.left() < bytes) {
        reader.fail(cutShort);
        return 0;
    }
    uint64_t value = 0;
    for (size_t at = 0; at < bytes; ++at)
        value |= uint64_t(reader.bytes[reader.at++]) << (8 * at);
    return value;
}

std::string cutShortAt(uint64_t at) {
    return "cut short at byte " + std::to_string(at);
}

std::string corruptedAt(uint64_t at, const std::string& why) {
    return "corrupted at byte " + std::to_string(at) + " (" + why + ")";
}

// Up to `size` more bytes of the file into `out`; fewer only at the file's end. Passing the
// size limit is a fault.
bool readFileBytes(RecordingReader& reader, size_t size, std::vector<uint8_t>& out) {
    // One byte past the limit may still be read: that byte is what tells a file that is too large
    // from one of exactly the largest size.
    if (reader.bytesRead + size > maxRecordingBytes + 1)
        size = size_t(maxRecordingBytes + 1 - reader.bytesRead);
    const size_t before = out.size();
    out.resize(before + size);
    const size_t got = std::fread(out.data() + before, 1, size, reader.file);
    // Shrunk to what came, so callers see a short read as a smaller growth of `out` and not as
    // trailing zeros.
    out.resize(before + got);
    reader.bytesRead += got;
    if (reader.bytesRead > maxRecordingBytes) {
        reader.fault = sizeLimitFault;
        return false;
    }
    return true;
}

// The file's next byte appended to `kept`; false at the file's end or at a fault.
bool readFileByte(RecordingReader& reader, std::vector<uint8_t>& kept) {
    const size_t before = kept.size();
    // Both kinds of false look alike here; callers tell them apart by whether reader.fault is
    // empty.
    return readFileBytes(reader, 1, kept) && kept.size() > before;
}

// The rest of a varint whose bytes so far are the last `count` of `kept`, read from the file.
bool finishFileVarint(RecordingReader& reader, std::vector<uint8_t>& kept, size_t count,
                      uint64_t& value) {
    // Gathers the bytes only, one at a time, as the number's length is unknown until a byte with a
    // clear high bit; takeVarint then decodes them.
    while (kept.back() & 0x80) {
        if (++count > maxVarintBytes)
            break;
        if (!readFileByte(reader, kept)) {
            // A fault already set is the size limit's, which must not be overwritten by a plain
            // end of file.
            if (reader.fault.empty())
                reader.fault = cutShortAt(reader.bytesRead);
            return false;
        }
    }
    ByteReader bytes{kept.data(), kept.size() - count, kept.size()};
    value = takeVarint(bytes);
    if (count <= maxVarintBytes && !bytes.failed())
        return true;
    reader.fault = corruptedAt(reader.bytesRead - count, "a number too long");
    return false;
}

// A varint read from the file itself, its bytes appended to `kept`.
bool readFileVarint(RecordingReader& reader, std::vector<uint8_t>& kept, uint64_t& value) {
    if (!readFileByte(reader, kept)) {
        if (reader.fault.empty())
            reader.fault = cutShortAt(reader.bytesRead);
        return false;
    }
    return finishFileVarint(reader, kept, 1, value);
}

// Exactly `size` more bytes, or "cut short".
bool readExactly(RecordingReader& reader, size_t size, std::vector<uint8_t>& out) {
    // `out` may already hold earlier bytes, as it does for the header, so only the growth is
    // measured.
    const size_t before = out.size();
    if (!readFileBytes(reader, size, out))
        return false;
    if (out.size() - before < size) {
        reader.fault = cutShortAt(reader.bytesRead);
        return false;
    }
    return true;
}

std::string hexOf(const uint8_t* bytes, size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t at = 0; at < size; ++at) {
        // High half first, so A7 becomes "a7" and a fingerprint's bytes read from left to right.
        hex += digits[bytes[at] >> 4];
        hex += digits[bytes[at] & 15];
    }
    return hex;
}

void readDataFileField(ByteReader& value, RecordingOrigin& origin) {
    DataFileDigest file;
    const uint64_t nameLength = takeVarint(value);
    // The name's length comes from the file, so it is held against what the field still has before
    // any byte is taken.
    if (value.failed() || nameLength > value.left())
        return value.fail("a data file field cut short");
    file.name.assign(reinterpret_cast<const char*>(value.bytes + value.at), nameLength);
    value.at += nameLength;
    // What remains after the name decides: a digest means the file was there, nothing means it was
    // absent, and any other length is a fault.
    if (value.left() == digestBytesInFile) {
        file.present = true;
        file.digest = takeLittleEnd(value, digestBytesInFile);
    } else if (value.left() != 0) {
        return value.fail("a data file field of a wrong length");
    }
    // A plain search is enough, because the header's size limit keeps this list short.
    for (const DataFileDigest& named : origin.dataFiles) {
        if (named.name == file.name)
            return value.fail("a data file named twice");
    }
    origin.dataFiles.push_back(file);
}

void readProgramVersion(ByteReader& value, RecordingOrigin& origin) {
    // The value is the text itself, without a length of its own, so whatever the field holds is
    // the version.
    if (value.left() > maxProgramVersionBytes)
        return value.fail("a program version longer than 255 bytes");
    if (!isUtf8({reinterpret_cast<const char*>(value.bytes + value.at), value.left()}))
        return value.fail("a program version that is not UTF-8");
    origin.programVersion.assign(reinterpret_cast<const char*>(value.bytes + value.at),
                                 value.left());
}

void readRulesVersion(ByteReader& value, RecordingOrigin& origin) {
    const uint64_t rules = takeVarint(value);
    // The number must fill the field exactly; bytes left over are refused like a number cut short.
    if (value.failed() || value.left() != 0)
        return value.fail("a rules version of a wrong length");
    // Compared unsigned and before the cast, so a huge number cannot turn negative and pass as
    // small.
    if (rules == 0 || rules > uint64_t(largestRulesVersion))
        return value.fail("a rules version out of range");
    origin.rulesVersion = int64_t(rules);
}

// One field of the header; unknown tags are left for later versions to give a meaning.
void readHeaderField(uint64_t tag, ByteReader value, RecordingHeader& header, ByteReader& fields) {
    // `value` is a copy bounded to this one field, so a reader that takes too little or too much
    // cannot shift the fields that follow.
    RecordingOrigin& origin = header.origin;
    if (tag == programVersionTag) {
        readProgramVersion(value, origin);
    } else if (tag == fingerprintTag) {
        // The file keeps the fingerprint as raw bytes; the origin holds it as hexadecimal text.
        if (value.left() != fingerprintBytes)
            return fields.fail("a fingerprint of a wrong length");
        origin.fingerprint = hexOf(value.bytes + value.at, fingerprintBytes);
    } else if (tag == dataFileTag) {
        readDataFileField(value, origin);
    } else if (tag == startedAtTag) {
        // The top bit is dropped so that the cast to a signed number cannot come out negative.
        origin.startedAt = int64_t(takeVarint(value) & (~uint64_t(0) >> 1));
        if (value.failed() || value.left() != 0)
            return fields.fail("a start time of a wrong length");
    } else if (tag == rulesVersionTag) {
        readRulesVersion(value, origin);
        header.rulesStated = true;
    }
    // A fault noted in the copy would be lost on return, so it is handed on to `fields`, which
    // stops the caller's loop.
    if (value.failed())
        fields.fail(value.fault);
}

void readHeaderFields(ByteReader fields, RecordingHeader& header, std::string& fault) {
    // The tags that may come once; a data file may come once for each name.
    std::vector<uint64_t> seen;
    while (fields.at < fields.end && !fields.failed()) {
        const uint64_t tag = takeVarint(fields);
        const uint64_t length = takeVarint(fields);
        // One check serves both numbers, since a failed tag leaves its fault standing. The length
        // is bounded here because the next step builds a view of that many bytes.
        if (fields.failed() || length > fields.left()) {
            fault = "a header field cut short";
            return;
        }
        // Data file fields may repeat, and so may tags this reader does not know, which are
        // stepped over by their length.
        const bool once = tag == programVersionTag || tag == fingerprintTag ||
                          tag == startedAtTag || tag == rulesVersionTag;
        if (once && std::find(seen.begin(), seen.end(), tag) != seen.end()) {
            fault = "a header field of tag " + std::to_string(tag) + " twice";
            return;
        }
        seen.push_back(tag);
        readHeaderField(tag, {fields.bytes, fields.at, fields.at + size_t(length)}, header, fields);
        // Moves by the stated length whatever the field's reader took, which is how an unknown tag
        // is passed.
        fields.at += size_t(length);
    }
    // The version is looked up by its tag because an empty text is a valid version. The
    // fingerprint needs no such lookup: a field of the right length never leaves it empty.
    const bool versionSeen = std::find(seen.begin(), seen.end(), programVersionTag) != seen.end();
    if (!fields.failed() && (!versionSeen || header.origin.fingerprint.empty()))
        fields.fail("a header without the program's version and fingerprint");
    if (fields.failed())
        fault = fields.fault;
}

// A length byte and the version text, without a checksum. The origin's defaults stay for the rest:
// no fingerprint, rules 1, rulesStated false.
bool readVersionOneHeader(RecordingReader& reader, std::vector<uint8_t>& bytes) {
    if (!readExactly(reader, 1, bytes))
        return false;
    const size_t length = bytes.back();
    if (!readExactly(reader, length, bytes))
        return false;
    reader.header.origin.programVersion.assign(
        reinterpret_cast<const char*>(bytes.data() + bytes.size() - length), length);
    return true;
}

bool readVersionTwoHeader(RecordingReader& reader, std::vector<uint8_t>& bytes) {
    uint64_t fieldsLength = 0;
    if (!readFileVarint(reader, bytes, fieldsLength))
        return false;
    // Nothing has vouched for this length yet, so it is bounded before readExactly makes room for
    // it.
    if (fieldsLength > maxHeaderFieldBytes) {
        reader.fault = corruptedAt(bytes.size(), "a header longer than 4096 bytes");
        return false;
    }
    const size_t fieldsAt = bytes.size();
    if (!readExactly(reader, size_t(fieldsLength) + checksumSize, bytes))
        return false;
    const size_t checksumAt = bytes.size() - checksumSize;
    ByteReader stored{bytes.data(), checksumAt, bytes.size()};
    // The sum runs from the magic text to the last field, which works only because each header
    // read appended to this same vector. It is checked before the fields are parsed.
    if (uint32_t(takeLittleEnd(stored, checksumSize)) != chunkChecksum(bytes.data(), checksumAt)) {
        reader.fault = corruptedAt(checksumAt, "a header whose checksum does not match");
        return false;
    }
    std::string fault;
    readHeaderFields({bytes.data(), fieldsAt, checksumAt}, reader.header, fault);
    if (!fault.empty())
        reader.fault = corruptedAt(fieldsAt, fault);
    return fault.empty();
}

bool readHeader(RecordingReader& reader) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(reader, magic.size(), bytes))
        return false;
    // A file shorter than the magic text, even an empty one, is called no recording rather than a
    // cut one.
    if (bytes.size() < magic.size() || std::memcmp(bytes.data(), magic.data(), magic.size())) {
        reader.fault = "not a Skyward recording";
        return false;
    }
    uint64_t version = 0;
    if (!readFileVarint(reader, bytes, version))
        return false;
    // Tested before the cast to int, and before the rest is read, as the version decides the
    // header's layout.
    if (version < firstVersion || version > uint64_t(recordingFormatVersion)) {
        reader.fault = "recording format version " + std::to_string(version) +
                       ", this program reads versions 1 and 2";
        return false;
    }
    reader.header.formatVersion = int(version);
    return version == firstVersion ? readVersionOneHeader(reader, bytes)
                                   : readVersionTwoHeader(reader, bytes);
}

// The next chunk into reader.records; Cut at the file's end.
ReadOutcome readChunk(RecordingReader& reader) {
    const uint64_t chunkAt = reader.bytesRead;
    std::vector<uint8_t> lengthBytes;
    // The file ending right where a chunk would begin is the one place where it counts as Cut.
    // Once a length byte is there, a missing byte is a Fault.
    if (!readFileByte(reader, lengthBytes))
        return reader.fault.empty() ? ReadOutcome::Cut : ReadOutcome::Fault;
    uint64_t length = 0;
    if (!finishFileVarint(reader, lengthBytes, 1, length))
        return ReadOutcome::Fault;
    // The chunk's checksum does not cover the length, so a damaged one has to be caught here,
    // before its bytes are allocated.
    if (length == 0 || length > maxChunkSize) {
        reader.fault = corruptedAt(chunkAt, "a chunk length of " + std::to_string(length));
        return ReadOutcome::Fault;
    }
    std::vector<uint8_t> chunk;
    if (!readExactly(reader, size_t(length) + checksumSize, chunk))
        return ReadOutcome::Fault;
    ByteReader stored{chunk.data(), size_t(length), chunk.size()};
    const uint32_t checksum = uint32_t(takeLittleEnd(stored, checksumSize));
    // The checksum is cut off first, leaving just the deflated bytes for the sum and for the
    // inflater.
    chunk.resize(size_t(length));
    if (checksum != chunkChecksum(chunk.data(), chunk.size())) {
        reader.fault = corruptedAt(chunkAt, "a chunk whose checksum does not match");
        return ReadOutcome::Fault;
    }
    Inflater& inflater = *reader.inflater;
    // One inflater serves the whole file, and later chunks may refer back to the output of earlier
    // ones, so each chunk must pass through it once and in order.
    std::string fault = inflateFinished(inflater) ? "a chunk after the deflate stream's end" : "";
    if (fault.empty())
        fault =
            inflatePiece(inflater, chunk.data(), chunk.size(), maxChunkRecordBytes, reader.records);
    // Summed over all chunks, because many chunks within their own limit could still add up to too
    // much.
    reader.recordBytes += reader.records.size();
    if (fault.empty() && reader.recordBytes > maxRecordBytes)
        fault = "more than 48 MiB of records, the most a recording may hold";
    if (!fault.empty()) {
        reader.fault = corruptedAt(chunkAt, fault);
        return ReadOutcome::Fault;
    }
    reader.recordAt = 0;
    reader.chunkAt = chunkAt;
    // Call here means that a chunk is ready, not that a call was decoded; it may even hold no
    // complete call.
    return ReadOutcome::Call;
}

// The value a reading's record gives, as the writer coded it; NaN when it has none.
double decodedValue(ClockCoding& clock, const ClockCoding& monotonic, bool inMicroseconds,
                    int64_t delta) {
    // The delta is between the bit patterns of two doubles, so any value comes back exactly. A
    // delta of 1 on a positive reading gives the next larger double.
    if (!inMicroseconds)
        return doubleOfBits(clock.lastBits + uint64_t(delta));
    // Added as unsigned numbers, where a corrupted delta wraps around; signed overflow would be
    // undefined.
    const auto micros = int64_t(predictedMicroseconds(clock, monotonic) + uint64_t(delta));
    // NaN stands for "out of range" and is turned into a fault by decodeReading's test for finite
    // values.
    if (micros >= largestMicroseconds || micros <= -largestMicroseconds)
        return std::nan("");
    takeMicroseconds(clock, monotonic, micros);
    return double(micros) / microsecondsPerSecond;
}

void decodeReading(ByteReader& records, RecordingReader& reader, RecordedCall& call, uint64_t code,
                   uint64_t rest) {
    // A small delta travels in the record's own number, one higher so that 0 can say "it follows
    // by itself". A rest of 5 is a delta of 4, which unzigzag turns into 2.
    const uint64_t delta = rest == 0 ? takeVarint(records) : rest - 1;
    if (records.failed())
        return;
    const auto kind = RecordedKind(code & ~microsecondsCode);
    const bool monotonic = kind == RecordedKind::Monotonic;
    ClockCoding& clock = monotonic ? reader.monotonic : reader.timeOfDay;
    // Taken before lastBits moves on, for the comparison with the new reading below.
    const double last = doubleOfBits(clock.lastBits);
    const double value =
        decodedValue(clock, reader.monotonic, code & microsecondsCode, unzigzag(delta));
    if (!std::isfinite(value))
        return records.fail("a time that is not a number");
    // The first reading has nothing before it and may be any finite number, even a negative one;
    // equal readings are allowed.
    if (monotonic && reader.monotonicSeen && value < last)
        return records.fail("a monotonic time that goes back");
    // Set ahead of the limit check, so that the first reading measures a play time of 0.
    if (monotonic && !reader.monotonicSeen)
        reader.firstMonotonic = value;
    if (monotonic && value - reader.firstMonotonic > maxRecordedPlaySeconds)
        return records.fail("more than 4 hours of play, the most a recording may hold");
    reader.monotonicSeen |= monotonic;
    // Stored for microsecond readings too, since the next reading of this clock may be coded from
    // the bits.
    clock.lastBits = doubleBits(value);
    call = {kind, value, 0, 0, {}};
}

void decodePump(ByteReader& records, RecordedCall& call, std::vector<HostEvent>& events,
                uint64_t count) {
    // firstEvent is the size of the list before this pump adds to it: with 7 events already there,
    // the pump's own begin at index 7.
    call = {RecordedKind::Pump, 0, uint32_t(events.size()), 0, {}};
    // An event takes at least one byte, so a count above the bytes left cannot be met: 1000 events
    // in 20 bytes fail before the loop starts.
    if (count > records.left())
        return records.fail(cutShort);
    for (uint64_t taken = 0; taken < count && !records.failed(); ++taken) {
        const uint64_t bits = takeVarint(records);
        if ((bits >> typeShift) > largestType)
            return records.fail("an event of no known type");
        // A varint that failed gives 0 and still adds an event here. The loop then ends, and
        // readNextCall takes the pump's events back out.
        events.push_back({HostEventType(bits >> typeShift), uint8_t(bits),
                          (bits & extendedBit) != 0, (bits & repeatBit) != 0});
        ++call.eventCount;
    }
}

void decodeCheckpoint(ByteReader& records, RecordedCall& call, uint64_t kind) {
    if (kind > largestCheckpointKind)
        return records.fail("a checkpoint of no known kind");
    call = {RecordedKind::Checkpoint, 0, 0, 0, {}};
    Checkpoint& checkpoint = call.checkpoint;
    checkpoint.kind = CheckpointKind(kind);
    // The order of this list is the order in the file, so changing it would swap the numbers of
    // existing recordings.
    for (int32_t* number : {&checkpoint.round, &checkpoint.progress, &checkpoint.energy}) {
        const int64_t value = unzigzag(takeVarint(records));
        // A number that does not fit changes in the cast and so differs: 2147483648 does not
        // survive as an int32_t.
        if (value != int32_t(value))
            return records.fail("a checkpoint number out of range");
        *number = int32_t(value);
    }
    // No check follows the digests: a short read leaves its fault in `records`, which decodeRecord
    // tests at the end.
    checkpoint.stateDigest = takeLittleEnd(records, digestBytesInFile);
    checkpoint.screenDigest = takeLittleEnd(records, digestBytesInFile);
}

// A tagged record: none is known yet, so each is skipped.
void skipTagged(ByteReader& records) {
    // The length lets a reader pass a record it does not understand. When it cannot be read it is
    // 0, and the position stays put.
    const uint64_t length = takeVarint(records);
    if (!records.failed() && length > records.left())
        return records.fail(cutShort);
    records.at += size_t(length);
}

// The next record of the chunk into `call`: true for a call, false for a tagged record
// skipped or the end record (reader.ended).
bool decodeRecord(ByteReader& records, RecordingReader& reader, RecordedCall& call,
                  std::vector<HostEvent>& events) {
    const uint64_t record = takeVarint(records);
    // One number holds two things: the low bits say what the record is, and `rest` is a count, a
    // kind or a packed delta, depending on it.
    const uint64_t code = record & ((1u << codeBits) - 1);
    const uint64_t rest = record >> codeBits;
    const bool versionTwo = reader.header.formatVersion >= 2;
    if (records.failed())
        return false;
    // Only the bare code ends the recording; the same code with anything in `rest` is refused
    // below.
    if (record == endCode) {
        reader.ended = true;
        return false;
    }
    if (code == endCode) {
        records.fail("an end record with more in it");
    } else if (code == pumpCode) {
        decodePump(records, call, events, rest);
    } else if (code == checkpointCode && versionTwo) {
        decodeCheckpoint(records, call, rest);
    } else if (code == taggedCode && versionTwo) {
        skipTagged(records);
        // False without a fault, which readNextCall takes as "go on to the next record".
        return false;
    } else if (code <= (microsecondsCode | uint64_t(RecordedKind::TimeOfDay))) {
        decodeReading(records, reader, call, code, rest);
    } else {
        records.fail("a record of no known kind");
    }
    return !records.failed();
}

}  // namespace

Result<std::unique_ptr<RecordingReader>> openRecordingReader(std::FILE* file) {
    auto reader = std::make_unique<RecordingReader>();
    reader->file = file;
    reader->inflater = makeInflater();
    // The header is read and checked before the reader is handed out, so readNextCall begins at
    // the first chunk with the format version known.
    if (!readHeader(*reader))
        return Failure{reader->fault};
    return reader;
}

// Events are appended and never cleared here, so a caller that reads on for long clears them
// itself.
ReadOutcome readNextCall(RecordingReader& reader, RecordedCall& call,
                         std::vector<HostEvent>& events) {
    for (;;) {
        // A fault is final: the stream's position and the clocks cannot be relied on after it, so
        // each later call reports it again.
        if (!reader.fault.empty())
            return ReadOutcome::Fault;
        if (reader.recordAt >= reader.records.size()) {
            if (reader.ended) {
                std::vector<uint8_t> more;
                // Asking for one more byte is how the file's end is proven. If one comes,
                // bytesRead has counted it, and the position is one less.
                if (!readFileBytes(reader, 1, more) || !more.empty()) {
                    if (reader.fault.empty())
                        reader.fault = corruptedAt(reader.bytesRead - 1, "bytes after the end");
                    return ReadOutcome::Fault;
                }
                return ReadOutcome::End;
            }
            const ReadOutcome chunk = readChunk(reader);
            if (chunk != ReadOutcome::Call)
                return chunk;
            // Back to the top rather than straight on, as the chunk may have inflated to no
            // records at all.
            continue;
        }
        // Reached when the end record was decoded but its chunk still has bytes, while bytes after
        // that chunk are found by the branch above.
        if (reader.ended) {
            reader.fault = corruptedAt(reader.chunkAt, "records after the end");
            return ReadOutcome::Fault;
        }
        ByteReader records{reader.records.data(), reader.recordAt, reader.records.size()};
        const size_t eventsBefore = events.size();
        const bool gotCall = decodeRecord(records, reader, call, events);
        reader.recordAt = records.at;
        if (records.failed()) {
            // A pump that broke off midway has added events already; without this they would stay
            // in the caller's list with no call to own them.
            events.resize(eventsBefore);
            // The chunk itself arrived whole, with its checksum right, so "cut short" would
            // wrongly suggest that the file ends here.
            const char* why =
                records.fault == cutShort ? "a record runs past its chunk" : records.fault;
            // Records have positions only in the inflated bytes, so the fault names the file
            // position of the chunk they came from.
            reader.fault = corruptedAt(reader.chunkAt, why);
            return ReadOutcome::Fault;
        }
        if (gotCall)
            return ReadOutcome::Call;
    }
}

Result<FileHandle> openRecordingFile(const std::string& path) {
    // Without O_NONBLOCK a FIFO would hold the open until a writer comes.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return Failure{path + ": " + std::strerror(errno)};
    struct stat status {};
    std::string refusal;
    // Asked of the open descriptor and not of the path, so the file examined is the one that will
    // be read. Opening a directory for reading succeeds, hence its own test. The last step clears
    // O_NONBLOCK, which was wanted only for the open.
    if (fstat(descriptor, &status) != 0)
        refusal = std::strerror(errno);
    else if (S_ISDIR(status.st_mode))
        refusal = std::strerror(EISDIR);
    else if (!S_ISREG(status.st_mode))
        refusal = "not a regular file";
    else if (uint64_t(status.st_size) > maxRecordingBytes)
        refusal = sizeLimitFault;
    else if (fcntl(descriptor, F_SETFL, 0) != 0)
        refusal = std::strerror(errno);
    // A successful fdopen takes the descriptor over, and closing the stream closes it. With a
    // refusal or a failed fdopen it is still ours, so the branch below closes it, after errno has
    // been read.
    FileHandle file(refusal.empty() ? fdopen(descriptor, "rb") : nullptr);
    if (!file) {
        if (refusal.empty())
            refusal = std::strerror(errno);
        ::close(descriptor);
        return Failure{path + ": " + refusal};
    }
    return file;
}

Result<RecordingSummary> summarizeRecording(std::FILE* file) {
    Result<std::unique_ptr<RecordingReader>> opened = openRecordingReader(file);
    if (!opened)
        return Failure{opened.error()};
    RecordingReader& reader = *opened.value();
    RecordingSummary summary;
    summary.header = reader.header;
    RecordedCall call;
    std::vector<HostEvent> events;
    ReadOutcome outcome;
    while ((outcome = readNextCall(reader, call, events)) == ReadOutcome::Call) {
        // The summary has no use for events; clearing them keeps a long recording from piling them
        // up.
        events.clear();
        ++summary.calls;
        if (call.kind == RecordedKind::Checkpoint) {
            // The first checkpoint sets the highest round instead of being compared with the
            // initial value, so a negative round is reported as it is.
            summary.highestRound = summary.hasCheckpoint
                                       ? std::max(summary.highestRound, call.checkpoint.round)
                                       : call.checkpoint.round;
            ++summary.checkpoints;
            summary.hasCheckpoint = true;
            summary.lastCheckpoint = call.checkpoint;
            // The last monotonic reading before this checkpoint; readings after it move lastClock
            // but not this.
            summary.checkpointClock = summary.lastClock;
        } else if (call.kind == RecordedKind::Monotonic) {
            summary.lastClock = call.value;
        }
    }
    if (outcome == ReadOutcome::Fault)
        return Failure{reader.fault};
    // A recording cut between chunks still gets a summary, marked as incomplete; only a fault
    // gives a Failure.
    summary.complete = outcome == ReadOutcome::End;
    summary.firstClock = reader.firstMonotonic;
    // Without a checkpoint the two clocks are made equal, so the time from the first reading to
    // the checkpoint comes out as 0.
    if (!summary.hasCheckpoint)
        summary.checkpointClock = summary.firstClock;
    summary.fileBytes = reader.bytesRead;
    return summary;
}
