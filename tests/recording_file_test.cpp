// recording_file_test.cpp -- recordings read back bit for bit, cut between chunks, and every
// kind of bad file refused with its reason
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <zlib.h>

#include "recording/recording_file.h"
#include "recording/recording_reader.h"
#include "recording/recording_text.h"
#include "tests/recordings.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The header holds the fingerprint as 32 raw bytes and it reads back as lower-case hex, so a
// usable one is 64 hex digits: 'a' repeated 64 times stands for 32 bytes of 0xaa.
const std::string fingerprint(64, 'a');

// The data files and the start time are fixed, so two headers made here with the same rules have
// the same size when their version texts are equally long. The tests rely on calling this again to
// find where a header ends.
RecordingOrigin origin(const std::string& version) {
    RecordingOrigin made;
    made.programVersion = version;
    made.fingerprint = fingerprint;
    // One file that is present with a digest and one that is absent with digest 0, so that both
    // forms of the entry go through the header.
    made.dataFiles = {{"title.gif", true, 0x0123456789abcdefu}, {"Ship.put", false, 0}};
    made.startedAt = 1797000000;
    return made;
}

void addReading(Recording& recording, RecordedKind kind, double value) {
    recording.calls.push_back({kind, value, 0, 0, {}});
}

// A call does not own its events: it holds the index of the first one and a count into the
// recording's single shared list. A pump of 2 events after a pump of 1 gets first index 1 and
// count 2.
void addPump(Recording& recording, const std::vector<HostEvent>& events) {
    // The first index is the list's size before the new events go in, so this must come before the
    // insert; the other way round the call would point past its own events.
    recording.calls.push_back(
        {RecordedKind::Pump, 0, uint32_t(recording.events.size()), uint32_t(events.size()), {}});
    recording.events.insert(recording.events.end(), events.begin(), events.end());
}

// Readings on and off the microsecond grid, tiny and huge steps (beside the code and in a
// varint of their own), times of day that go back, and pumps of every kind of event.
Recording variedRecording() {
    Recording recording;
    recording.header.origin = origin("9.8.7");
    recording.header.origin.rulesVersion = 7;
    recording.header.rulesStated = true;
    // 5e-324 to 0.001 is a step of more than 2^60 in the bits; the last is just within the
    // 4 hours that a recording may hold.
    const double monotonic[] = {0.0,     0.0,    5e-324,   0.001,        0.0010000000000000002,
                                1.5,     1.5,    1.500001, 12345.678901, 14399.0,
                                14399.5, 14399.5};
    // Two fewer than the monotonic times, so the last two rounds below read no time of day. -0.0
    // is here because it equals 0.0 under == and differs from it in the sign bit alone, which a
    // comparison by value would miss.
    const double timeOfDay[] = {43200.0, 43199.99, 0.0, 86399.999999,        5e-324,
                                -0.0,    1e308,    0.1, 0.30000000000000004, 43200.5};
    const HostEvent events[] = {
        keyEvent(HostEventType::KeyDown, 0x39, false),
        keyEvent(HostEventType::KeyDown, 0x39, false, true),
        keyEvent(HostEventType::KeyUp, 0x48, true),
        keyEvent(HostEventType::KeyDown, 0xFF, true, true),
        keyEvent(HostEventType::Quit, 0, false),
    };
    // Each round adds a monotonic reading, a time of day while there are any, and a pump. With 12
    // monotonic times and 10 times of day that makes 34 calls; the pump and the two checkpoints
    // after the loop bring the recording to 37.
    for (size_t at = 0; at < std::size(monotonic); ++at) {
        addReading(recording, RecordedKind::Monotonic, monotonic[at]);
        if (at < std::size(timeOfDay))
            addReading(recording, RecordedKind::TimeOfDay, timeOfDay[at]);
        addPump(recording, at < std::size(events) ? std::vector<HostEvent>(events, events + at)
                                                  : std::vector<HostEvent>{});
    }
    // A record's first byte keeps its kind in the low three bits, which leaves five for a number
    // beside it. A count of 300 cannot fit there and has to be written in a longer form.
    addPump(recording, std::vector<HostEvent>(300, events[3]));
    // The two checkpoints put the numbers at their extremes: a negative value, all 64 bits set,
    // the largest and smallest 32-bit integers, and the top bit alone. The smallest is written as
    // a subtraction because 2147483648 does not fit an int before the minus sign is applied.
    Checkpoint checkpoint{CheckpointKind::Second, 3, -32768, 100, ~uint64_t(0), 1};
    recording.calls.push_back({RecordedKind::Checkpoint, 0, 0, 0, checkpoint});
    checkpoint = {CheckpointKind::End, 2147483647, -2147483647 - 1, 0, 0, 0x8000000000000000u};
    recording.calls.push_back({RecordedKind::Checkpoint, 0, 0, 0, checkpoint});
    recording.complete = true;
    return recording;
}

bool sameEvent(const HostEvent& a, const HostEvent& b) {
    return a.type == b.type && a.scanCode == b.scanCode && a.extended == b.extended &&
           a.repeat == b.repeat;
}

// The calls of `got` that differ from `wanted`, one line each; the values by their bits.
std::vector<std::string> differences(const Recording& wanted, const Recording& got) {
    std::vector<std::string> found;
    // A wrong number of calls gets a line of its own, and the calls both sides have are still
    // compared, so a failure also shows where the two part.
    if (wanted.calls.size() != got.calls.size())
        found.push_back("calls: " + std::to_string(got.calls.size()));
    for (size_t at = 0; at < std::min(wanted.calls.size(), got.calls.size()); ++at) {
        const RecordedCall& a = wanted.calls[at];
        const RecordedCall& b = got.calls[at];
        // The bits are compared because == would take 0.0 and -0.0 for the same value. The first
        // event's index is left out on purpose of the comparison: the two recordings may lay out
        // their event lists differently and still hold the same calls.
        bool same = a.kind == b.kind && a.eventCount == b.eventCount &&
                    std::bit_cast<uint64_t>(a.value) == std::bit_cast<uint64_t>(b.value) &&
                    a.checkpoint == b.checkpoint;
        // Equal event counts are already part of `same`, so one bound serves both sides, and each
        // side finds its events through its own first index.
        for (uint32_t event = 0; same && event < a.eventCount; ++event) {
            same = sameEvent(wanted.events[a.firstEvent + event], got.events[b.firstEvent + event]);
        }
        if (!same)
            found.push_back("call " + std::to_string(at));
    }
    return found;
}

Result<Recording> parsed(const Bytes& bytes) {
    return parseRecording(bytes);
}

// The number of data files is compared first, and the loop runs only if it matched, which keeps
// the index within both lists. The order of the files counts as well.
bool sameOrigin(const RecordingOrigin& a, const RecordingOrigin& b) {
    bool same = a.rulesVersion == b.rulesVersion && a.programVersion == b.programVersion &&
                a.fingerprint == b.fingerprint && a.startedAt == b.startedAt &&
                a.dataFiles.size() == b.dataFiles.size();
    for (size_t at = 0; same && at < a.dataFiles.size(); ++at) {
        same = a.dataFiles[at].name == b.dataFiles[at].name &&
               a.dataFiles[at].present == b.dataFiles[at].present &&
               a.dataFiles[at].digest == b.dataFiles[at].digest;
    }
    return same;
}

TEST(RecordingFile, EveryAnswerReadsBackBitForBit) {
    const Recording recording = variedRecording();
    // For the 37 calls these sizes give a chunk for each call, chunks of 7 with a short one at the
    // end, and one chunk for the whole recording. The answers must not depend on where the chunks
    // are divided.
    for (const size_t callsPerChunk : {size_t(1), size_t(7), size_t(1000)}) {
        const Result<Recording> back = parsed(recordingBytes(recording, callsPerChunk));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(differences(recording, back.value()), std::vector<std::string>{})
            << callsPerChunk << " calls a chunk";
        EXPECT_TRUE(back->complete);
        // The recording that was written never set a format version, so the 2 comes from the bytes
        // of the file.
        EXPECT_EQ(back->header.formatVersion, 2);
        EXPECT_TRUE(sameOrigin(back->header.origin, recording.header.origin));
        EXPECT_TRUE(back->header.rulesStated);
    }
}

TEST(RecordingFile, AFileCutBetweenChunksReadsAsFarAsItGoes) {
    Recording recording = variedRecording();
    std::vector<size_t> chunkEnds;
    // The ends are offsets from the start of the file, header included, so each can be used
    // directly as the size of a cut file.
    const Bytes bytes = recordingBytes(recording, 4, &chunkEnds);
    const size_t headerSize = recordingHeader(recording.header.origin).size();
    size_t chunkStart = headerSize;
    // The last chunk is left out, because a file that reaches its end is the whole recording and
    // reads as complete.
    for (size_t chunk = 0; chunk + 1 < chunkEnds.size(); ++chunk) {
        const Result<Recording> kept =
            parsed(Bytes(bytes.begin(), bytes.begin() + long(chunkEnds[chunk])));
        ASSERT_TRUE(kept) << kept.error();
        EXPECT_FALSE(kept->complete);
        Recording wanted = recording;
        // Dropping calls leaves their events behind in the list. That does no harm, as the
        // comparison reaches events through the calls that remain. After chunk 0 there are 4
        // calls, after chunk 1 there are 8.
        wanted.calls.resize((chunk + 1) * 4);
        EXPECT_EQ(differences(wanted, kept.value()), std::vector<std::string>{});
        // The cuts start one byte into the chunk, since a cut exactly at its start is the readable
        // case above. From there every third offset is tried, and the error must name the length
        // of the cut file, not the start of the chunk.
        for (size_t cut = chunkStart + 1; cut < chunkEnds[chunk]; cut += 3) {
            const Result<Recording> cutShort =
                parsed(Bytes(bytes.begin(), bytes.begin() + long(cut)));
            ASSERT_FALSE(cutShort) << cut;
            EXPECT_EQ(cutShort.error(), "cut short at byte " + std::to_string(cut));
        }
        chunkStart = chunkEnds[chunk];
    }
}

// A file of the given records' raw bytes, in one chunk after a good header.
Bytes rawRecords(const Bytes& records) {
    Bytes bytes = recordingHeader(origin("1.0.0"));
    RecordingEncoder encoder = makeRecordingEncoder();
    // Setting the pending bytes directly goes round the encoding functions, while takeChunk still
    // adds a correct length and checksum. What refuses such a file is therefore the reading of its
    // records and not an earlier check.
    encoder.pending = records;
    const Bytes chunk = takeChunk(encoder);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return bytes;
}

// The encoder writes times that run backwards or are not numbers without complaint, so the reader
// is what has to catch them. With `thenEndAndMore` one more reading follows the end record within
// the same chunk.
Bytes readingsFile(const std::vector<double>& monotonic, bool thenEndAndMore = false) {
    Bytes bytes = recordingHeader(origin("1.0.0"));
    RecordingEncoder encoder = makeRecordingEncoder();
    for (const double value : monotonic)
        encodeMonotonic(encoder, value);
    if (thenEndAndMore) {
        encodeEnd(encoder);
        encodeMonotonic(encoder, 1.0);
    }
    const Bytes chunk = takeChunk(encoder);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return bytes;
}

TEST(RecordingFile, BadFilesAreRefusedWithTheirReason) {
    const Bytes good = recordingBytes(variedRecording(), 5);
    // Two headers of different content are in use here: this offset belongs to the varied
    // recording, and `chunkAt` to the files built on version 1.0.0. A chunk's fault is reported at
    // the chunk's first byte, so each case needs the offset of its own header.
    const size_t chunk = recordingHeader(variedRecording().header.origin).size();
    const std::string chunkAt = std::to_string(recordingHeader(origin("1.0.0")).size());
    // Works on a fresh copy, so one case's damage does not carry over to the next. The checked
    // at() throws on an offset outside the file, where [] would write past the end.
    auto changed = [&](size_t at, uint8_t value) {
        Bytes bytes = good;
        bytes.at(at) = value;
        return bytes;
    };
    auto withVersion = [](uint8_t version) {
        Bytes bytes = recordingHeader(origin("1.0.0"));
        // The magic text is 18 bytes long, so offset 18 is the version. The header's checksum is
        // not made anew, yet the version is the reason expected: it has to be judged before the
        // checksum.
        bytes.at(18) = version;
        return bytes;
    };
    Bytes zeroLength = recordingHeader(origin("1.0.0"));
    // A length byte of 0 and four checksum bytes. The CRC-32 of no bytes is 0, so the checksum is
    // right and the length is what remains to refuse.
    zeroLength.insert(zeroLength.end(), {0, 0, 0, 0, 0});
    Bytes notDeflate = recordingHeader(origin("1.0.0"));
    // A length of 2, then the data. The low bits of 0xFF announce a final block of type 3, which
    // deflate does not have. The checksum added below is correct, so the bytes get as far as the
    // inflater.
    notDeflate.insert(notDeflate.end(), {2, 0xFF, 0xFF});
    const uint32_t checksum = 0xFFFF0000u;  // the CRC-32 of FF FF
    for (int shift = 0; shift < 32; shift += 8)
        notDeflate.push_back(uint8_t(checksum >> shift));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string corrupted = "corrupted at byte " + chunkAt + " (";
    struct Case {
        const char* damage;
        Bytes bytes;
        std::string reason;
    };
    // In the raw records the low three bits of the first byte are the kind and the rest a number:
    // (2 << 3) | 6 is a checkpoint of kind 2, and (3 << 3) | 2 a pump of 3 events with bytes for
    // one at most. The event 0x80 0x80 0x01 is the number 16384, which is no event. Eleven bytes
    // of 0xFF leave ten that each promise another, more than 64 bits can need. The reading 14410.5
    // comes 14400.5 seconds after 10.0, just over 4 hours.
    const Case cases[] = {
        {"empty", {}, "not a Skyward recording"},
        {"a text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "not a Skyward recording"},
        {"a wrong letter in the magic text", changed(3, 'W'), "not a Skyward recording"},
        {"a later format version", withVersion(3),
         "recording format version 3, this program reads versions 1 and 2"},
        {"format version 0", withVersion(0),
         "recording format version 0, this program reads versions 1 and 2"},
        {"cut in the version", Bytes(good.begin(), good.begin() + 18), "cut short at byte 18"},
        {"cut in the header's fields", Bytes(good.begin(), good.begin() + 21),
         "cut short at byte 21"},
        {"a byte of a chunk changed", changed(chunk + 3, good.at(chunk + 3) ^ 0x10),
         "corrupted at byte " + std::to_string(chunk) + " (a chunk whose checksum does not match)"},
        {"a chunk of no bytes", zeroLength, corrupted + "a chunk length of 0)"},
        {"a chunk that does not inflate", notDeflate,
         corrupted + "deflated data that does not decode)"},
        {"a monotonic time that goes back", readingsFile({2.0, 1.0}),
         corrupted + "a monotonic time that goes back)"},
        {"more play than a recording may hold", readingsFile({10.0, 14410.5}),
         corrupted + "more than 4 hours of play, the most a recording may hold)"},
        {"a time that is not a number", readingsFile({1.0, nan}),
         corrupted + "a time that is not a number)"},
        {"records after the end", readingsFile({1.0}, true), corrupted + "records after the end)"},
        {"a checkpoint of no known kind", rawRecords({(2 << 3) | 6}),
         corrupted + "a checkpoint of no known kind)"},
        {"a checkpoint cut short", rawRecords({6, 2, 2, 2, 1, 2, 3}),
         corrupted + "a record runs past its chunk)"},
        {"a tagged record longer than its chunk", rawRecords({(9 << 3) | 7, 5, 1}),
         corrupted + "a record runs past its chunk)"},
        {"an event of no known type", rawRecords({(1 << 3) | 2, 0x80, 0x80, 0x01}),
         corrupted + "an event of no known type)"},
        {"a number too long", rawRecords(Bytes(11, 0xFF)), corrupted + "a number too long)"},
        {"a record past its chunk", rawRecords({(3 << 3) | 2, 0x39}),
         corrupted + "a record runs past its chunk)"},
    };
    for (const Case& c : cases) {
        const Result<Recording> recording = parsed(c.bytes);
        ASSERT_FALSE(recording) << c.damage;
        EXPECT_EQ(recording.error(), c.reason) << c.damage;
    }
}

// Seven bits a byte, lowest first, with the high bit set while more follow. 300 becomes 0xAC 0x02:
// its low seven bits are 0x2C, and 300 >> 7 is 2. Zero still writes one byte.
void appendVarint(Bytes& out, uint64_t value) {
    for (; value >= 0x80; value >>= 7)
        out.push_back(uint8_t(value | 0x80));
    out.push_back(uint8_t(value));
}

// The fields of a version 2 header, checksummed as a writer must.
Bytes headerWithFields(const Bytes& fields) {
    Bytes bytes(18, 0);
    const std::string magic = "Skyward recording\n";
    std::copy(magic.begin(), magic.end(), bytes.begin());
    bytes.push_back(2);
    appendVarint(bytes, fields.size());
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    // The checksum covers the magic text, the version and the length as well as the fields, so it
    // must be taken after all of them are in place. It is stored low byte first.
    const uint32_t checksum = uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(checksum >> shift));
    return bytes;
}

TEST(RecordingFile, EveryChangedByteOfTheHeaderIsRefused) {
    const Bytes good = recordingBytes(variedRecording(), 5);
    const size_t headerSize = recordingHeader(variedRecording().header.origin).size();
    for (size_t at = 0; at < headerSize; ++at) {
        // The lowest and the highest bit of each byte. For the version byte, 2, this gives 3 and
        // 0x82, neither of which is version 1, the other one that would be read.
        for (const uint8_t flip : {uint8_t(0x01), uint8_t(0x80)}) {
            Bytes bytes = good;
            bytes[at] ^= flip;
            EXPECT_FALSE(parsed(bytes)) << "byte " << at << " flipped by " << int(flip);
        }
    }
}

TEST(RecordingFile, WhatALaterWriterAddsIsSkipped) {
    // Tag 9 with three bytes stands before the known fields, so a reader that gave up at an
    // unknown tag would miss the version, tag 1, and the fingerprint, tag 2, whose 32 bytes are
    // added next.
    Bytes fields{9, 3, 'n', 'e', 'w', 1, 3, '2', '.', '0', 2, 32};
    fields.insert(fields.end(), 32, 0xab);
    Bytes bytes = headerWithFields(fields);
    RecordingEncoder encoder = makeRecordingEncoder();
    encodeMonotonic(encoder, 1.5);
    // An unknown tagged record carries its length, 3 here, which is what lets a reader step over
    // it. It is put in behind the encoder's back, so the encoder's own state still stands at 1.5
    // when 2.5 is written.
    encoder.pending.insert(encoder.pending.end(), {(12 << 3) | 7, 3, 0xff, 0xff, 0xff});
    encodeMonotonic(encoder, 2.5);
    encodeEnd(encoder);
    const Bytes chunk = takeChunk(encoder);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    const Result<Recording> read = parsed(bytes);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->header.origin.programVersion, "2.0");
    std::string abs;
    for (int at = 0; at < 32; ++at)
        abs += "ab";
    EXPECT_EQ(read->header.origin.fingerprint, abs);
    // Neither the skipped record nor the end counts as a call, which leaves the two readings.
    ASSERT_EQ(read->calls.size(), 2u);
    EXPECT_EQ(read->calls[1].value, 2.5);
    EXPECT_TRUE(read->complete);
}

// A field of `tag` with `value`.
Bytes headerField(uint8_t tag, const Bytes& value) {
    Bytes field{tag};
    // The length has to be a varint, since the cases below have values of 255 and 256 bytes, and
    // those lengths take two bytes each.
    appendVarint(field, value.size());
    field.insert(field.end(), value.begin(), value.end());
    return field;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(RecordingFile, HeaderFieldsOfAWrongShapeAreRefusedAndTheRulesReadBack) {
    const Bytes version = headerField(1, {'2', '.', '0'});
    const Bytes build = headerField(2, Bytes(32, 0xab));
    const Bytes program = joined({version, build});
    // The 9 is the length of the name, and nothing follows the name.
    const Bytes title = headerField(3, {9, 't', 'i', 't', 'l', 'e', '.', 'g', 'i', 'f'});
    struct Case {
        const char* what;
        Bytes fields;
        std::string reason;  // empty: read, of rules `rules`
        int64_t rules;
        bool stated;  // the rules are named
    };
    // The rules version is a varint as well. Four bytes of 0xFF and 0x07 give 28 set bits and 7 <<
    // 28, which is 2^31 - 1, the largest taken; 0x08 as the last byte gives 2^31, one too many. In
    // {1, 0} the number ends at the first byte and leaves one over. 0xC0 0xAF is '/' in two bytes
    // where one would do, and 0xED 0xA0 0x80 encodes the surrogate U+D800.
    const Case cases[] = {
        {"no rules named", program, "", 1, false},
        {"rules 3", joined({program, headerField(5, {3})}), "", 3, true},
        {"the largest rules", joined({program, headerField(5, {0xFF, 0xFF, 0xFF, 0xFF, 0x07})}), "",
         0x7FFFFFFF, true},
        {"a version of 255 bytes", joined({headerField(1, Bytes(255, 'v')), build}), "", 1, false},
        {"a version in UTF-8", joined({headerField(1, {'1', 0xC3, 0xA9}), build}), "", 1, false},
        {"rules 0", joined({program, headerField(5, {0})}), "a rules version out of range", 0,
         false},
        {"rules past 2^31", joined({program, headerField(5, {0x80, 0x80, 0x80, 0x80, 0x08})}),
         "a rules version out of range", 0, false},
        {"rules with a byte more", joined({program, headerField(5, {1, 0})}),
         "a rules version of a wrong length", 0, false},
        {"rules twice", joined({program, headerField(5, {1}), headerField(5, {1})}),
         "a header field of tag 5 twice", 0, false},
        {"the version twice", joined({program, version}), "a header field of tag 1 twice", 0,
         false},
        {"the fingerprint twice", joined({program, build}), "a header field of tag 2 twice", 0,
         false},
        {"the start twice", joined({program, headerField(4, {1}), headerField(4, {2})}),
         "a header field of tag 4 twice", 0, false},
        {"a data file twice", joined({program, title, title}), "a data file named twice", 0, false},
        {"a version of 256 bytes", joined({headerField(1, Bytes(256, 'v')), build}),
         "a program version longer than 255 bytes", 0, false},
        {"a version not UTF-8", joined({headerField(1, {'1', 0xFF}), build}),
         "a program version that is not UTF-8", 0, false},
        {"a version of an overlong form", joined({headerField(1, {0xC0, 0xAF}), build}),
         "a program version that is not UTF-8", 0, false},
        {"a version of a surrogate", joined({headerField(1, {0xED, 0xA0, 0x80}), build}),
         "a program version that is not UTF-8", 0, false},
    };
    for (const Case& c : cases) {
        const Result<Recording> read = parsed(headerWithFields(c.fields));
        if (c.reason.empty()) {
            ASSERT_TRUE(read) << c.what << ": " << read.error();
            EXPECT_EQ(read->header.origin.rulesVersion, c.rules) << c.what;
            EXPECT_EQ(read->header.rulesStated, c.stated) << c.what;
        } else {
            ASSERT_FALSE(read) << c.what;
            // Only the reason in its brackets is looked for, so the byte offset in front of it is
            // not checked here.
            EXPECT_NE(read.error().find("(" + c.reason + ")"), std::string::npos)
                << c.what << ": " << read.error();
        }
    }
}

TEST(RecordingText, ControlCharactersAndBytesThatAreNotUtf8AreShownEscaped) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // 0xC2 0x9B is well-formed UTF-8 for the control character U+009B and is escaped for that,
    // while a lone 0x9B is escaped for not being UTF-8. Escaping the line break keeps a text from
    // passing for a second line of output, and doubling the backslash keeps a typed \x1b apart
    // from an escaped byte. The text with a null needs its length given, or the string would end
    // at the "a".
    const Case cases[] = {
        {"1.0.0", "1.0.0"},
        {"", ""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x80"},
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"line\r\nfingerprint: x (this program's)",
         "line\\x0d\\x0afingerprint: x (this program's)"},
        {"bell\a tab\t nul", "bell\\x07 tab\\x09 nul"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xC2\x9B csi", "c1 \\xc2\\x9b csi"},
        {"raw \x9B csi", "raw \\x9b csi"},
        {"cut \xE2\x82", "cut \\xe2\\x82"},
        {"overlong \xC0\xAF", "overlong \\xc0\\xaf"},
        {"back\\slash", "back\\\\slash"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownText(c.text), c.shown) << c.text;
}

TEST(RecordingFile, AHeaderWithoutTheProgramIsRefused) {
    const Result<Recording> read = parsed(headerWithFields({1, 3, '2', '.', '0'}));
    ASSERT_FALSE(read);
    // Byte 20 is where the fields begin: 18 bytes of magic text, the version and a length of one
    // byte.
    EXPECT_EQ(read.error(),
              "corrupted at byte 20 (a header without the program's version and fingerprint)");
}

// A stream that ends with a final block, as most libraries write one on closing it.
TEST(RecordingFile, ADeflateStreamEndedWithAFinalBlockReads) {
    Recording recording = variedRecording();
    Bytes records;
    {
        RecordingEncoder encoder = makeRecordingEncoder();
        for (const RecordedCall& call : recording.calls) {
            if (call.kind == RecordedKind::Monotonic)
                encodeMonotonic(encoder, call.value);
        }
        encodeEnd(encoder);
        // The records are taken as they are, without takeChunk, because the test deflates and
        // frames them itself.
        records = encoder.pending;
    }
    // The spare room lets a single deflate call finish even when the records do not shrink; with
    // too little room it would not return Z_STREAM_END.
    Bytes deflated(records.size() + 256);
    z_stream stream{};
    // The negative window size asks for bare deflate data, without zlib's own header and trailer,
    // which is what a chunk holds.
    ASSERT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    stream.next_in = records.data();
    stream.avail_in = uInt(records.size());
    stream.next_out = deflated.data();
    stream.avail_out = uInt(deflated.size());
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    deflated.resize(deflated.size() - stream.avail_out);
    deflateEnd(&stream);
    Bytes bytes = recordingHeader(origin("1.0.0"));
    // One byte is enough for the length because these few records deflate to a short stream.
    bytes.push_back(uint8_t(deflated.size()));
    bytes.insert(bytes.end(), deflated.begin(), deflated.end());
    // A chunk's checksum covers the deflated bytes, not the records inside them and not the length
    // in front.
    const uint32_t checksum = uint32_t(crc32(0, deflated.data(), uInt(deflated.size())));
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(checksum >> shift));
    const Result<Recording> read = parsed(bytes);
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->complete);
    EXPECT_EQ(read->calls.size(), 12u);
}

// A chunk may inflate to 1 MiB of records, and no more.
TEST(RecordingFile, AChunkOfOneMebibyteOfRecordsReadsAndOneMoreByteDoesNot) {
    for (const size_t size : {size_t(1) << 20, (size_t(1) << 20) + 1}) {
        Bytes bytes = recordingHeader(origin("1.0.0"));
        RecordingEncoder encoder = makeRecordingEncoder();
        // The byte 2 is a whole record, a pump with no events, so the number of bytes is also the
        // number of calls expected back.
        encoder.pending.assign(size, 2);  // empty pumps
        const Bytes chunk = takeChunk(encoder);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        const Result<Recording> read = parsed(bytes);
        if (size == size_t(1) << 20) {
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(read->calls.size(), size);
        } else {
            ASSERT_FALSE(read);
            EXPECT_NE(read.error().find("a chunk of more than 1048576 bytes of records"),
                      std::string::npos)
                << read.error();
        }
    }
}

}  // namespace
