// recording_file_test.cpp -- recordings read back bit for bit, cut between chunks, and every
// kind of bad file refused with its reason
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "hosts/replay/recording_file.h"
#include "hosts/replay/recording_reader.h"
#include "tests/recordings.h"

namespace {

using Bytes = std::vector<uint8_t>;

void addReading(Recording& recording, RecordedKind kind, double value) {
    recording.calls.push_back({kind, value, 0, 0});
}

void addPump(Recording& recording, const std::vector<HostEvent>& events) {
    recording.calls.push_back(
        {RecordedKind::Pump, 0, uint32_t(recording.events.size()), uint32_t(events.size())});
    recording.events.insert(recording.events.end(), events.begin(), events.end());
}

// Readings on and off the microsecond grid, tiny and huge steps (beside the code and in a
// varint of their own), times of day that go back, and pumps of every kind of event.
Recording variedRecording() {
    Recording recording;
    recording.programVersion = "9.8.7";
    const double monotonic[] = {0.0,   0.0,  5e-324,   0.001,        0.0010000000000000002,
                                1.5,   1.5,  1.500001, 12345.678901, 1e15,
                                1e300, 1e300};
    const double timeOfDay[] = {43200.0, 43199.99, 0.0, 86399.999999,        5e-324,
                                -0.0,    1e308,    0.1, 0.30000000000000004, 43200.5};
    const HostEvent events[] = {
        keyEvent(HostEventType::KeyDown, 0x39, false),
        keyEvent(HostEventType::KeyDown, 0x39, false, true),
        keyEvent(HostEventType::KeyUp, 0x48, true),
        keyEvent(HostEventType::KeyDown, 0xFF, true, true),
        keyEvent(HostEventType::Quit, 0, false),
    };
    for (size_t at = 0; at < std::size(monotonic); ++at) {
        addReading(recording, RecordedKind::Monotonic, monotonic[at]);
        if (at < std::size(timeOfDay))
            addReading(recording, RecordedKind::TimeOfDay, timeOfDay[at]);
        addPump(recording, at < std::size(events) ? std::vector<HostEvent>(events, events + at)
                                                  : std::vector<HostEvent>{});
    }
    addPump(recording, std::vector<HostEvent>(300, events[3]));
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
    if (wanted.calls.size() != got.calls.size())
        found.push_back("calls: " + std::to_string(got.calls.size()));
    for (size_t at = 0; at < std::min(wanted.calls.size(), got.calls.size()); ++at) {
        const RecordedCall& a = wanted.calls[at];
        const RecordedCall& b = got.calls[at];
        bool same = a.kind == b.kind && a.eventCount == b.eventCount &&
                    std::bit_cast<uint64_t>(a.value) == std::bit_cast<uint64_t>(b.value);
        for (uint32_t event = 0; same && event < a.eventCount; ++event) {
            same = sameEvent(wanted.events[a.firstEvent + event], got.events[b.firstEvent + event]);
        }
        if (!same)
            found.push_back("call " + std::to_string(at));
    }
    return found;
}

Result<Recording> parsed(const Bytes& bytes) {
    return parseRecording(bytes.data(), bytes.size());
}

TEST(RecordingFile, EveryAnswerReadsBackBitForBit) {
    const Recording recording = variedRecording();
    for (const size_t callsPerChunk : {size_t(1), size_t(7), size_t(1000)}) {
        const Result<Recording> back = parsed(recordingBytes(recording, callsPerChunk));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(differences(recording, back.value()), std::vector<std::string>{})
            << callsPerChunk << " calls a chunk";
        EXPECT_TRUE(back->complete);
        EXPECT_EQ(back->programVersion, "9.8.7");
    }
}

TEST(RecordingFile, AFileCutBetweenChunksReadsAsFarAsItGoes) {
    Recording recording = variedRecording();
    std::vector<size_t> chunkEnds;
    const Bytes bytes = recordingBytes(recording, 4, &chunkEnds);
    const size_t headerSize = recordingHeader(recording.programVersion).size();
    size_t chunkStart = headerSize;
    for (size_t chunk = 0; chunk + 1 < chunkEnds.size(); ++chunk) {
        const Result<Recording> kept =
            parsed(Bytes(bytes.begin(), bytes.begin() + long(chunkEnds[chunk])));
        ASSERT_TRUE(kept) << kept.error();
        EXPECT_FALSE(kept->complete);
        Recording wanted = recording;
        wanted.calls.resize((chunk + 1) * 4);
        EXPECT_EQ(differences(wanted, kept.value()), std::vector<std::string>{});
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
    Bytes bytes = recordingHeader("1.0.0");
    RecordingEncoder encoder = makeRecordingEncoder();
    encoder.pending = records;
    const Bytes chunk = takeChunk(encoder);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return bytes;
}

Bytes readingsFile(const std::vector<double>& monotonic, bool thenEndAndMore = false) {
    Bytes bytes = recordingHeader("1.0.0");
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
    const size_t chunk = recordingHeader("9.8.7").size();
    const std::string chunkAt = std::to_string(recordingHeader("1.0.0").size());
    auto changed = [&](size_t at, uint8_t value) {
        Bytes bytes = good;
        bytes.at(at) = value;
        return bytes;
    };
    auto withVersion = [](uint8_t version) {
        Bytes bytes = recordingHeader("1.0.0");
        bytes.at(18) = version;
        return bytes;
    };
    Bytes zeroLength = recordingHeader("1.0.0");
    zeroLength.insert(zeroLength.end(), {0, 0, 0, 0, 0});
    Bytes notDeflate = recordingHeader("1.0.0");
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
    const Case cases[] = {
        {"empty", {}, "not a Skyward recording"},
        {"a text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "not a Skyward recording"},
        {"a wrong letter in the magic text", changed(3, 'W'), "not a Skyward recording"},
        {"another format version", withVersion(2),
         "recording format version 2, this program reads version 1"},
        {"cut in the version", Bytes(good.begin(), good.begin() + 18), "cut short at byte 18"},
        {"cut in the program's version", Bytes(good.begin(), good.begin() + 21),
         "cut short at byte 21"},
        {"a byte of a chunk changed", changed(chunk + 3, good.at(chunk + 3) ^ 0x10),
         "corrupted at byte " + std::to_string(chunk) + " (a chunk whose checksum does not match)"},
        {"a chunk of no bytes", zeroLength, corrupted + "a chunk length of 0)"},
        {"a chunk that does not inflate", notDeflate,
         corrupted + "deflated data that does not decode)"},
        {"a monotonic time that goes back", readingsFile({2.0, 1.0}),
         corrupted + "a monotonic time that goes back)"},
        {"a time that is not a number", readingsFile({1.0, nan}),
         corrupted + "a time that is not a number)"},
        {"records after the end", readingsFile({1.0}, true), corrupted + "records after the end)"},
        {"a record of no known kind", rawRecords({6}), corrupted + "a record of no known kind)"},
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

}  // namespace
