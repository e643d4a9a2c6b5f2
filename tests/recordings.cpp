// recordings.cpp -- a recording's calls through the encoder, and a file through the reader
#include "tests/recordings.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/file_handle.h"
#include "recording/recording_reader.h"

namespace {

// Writes one stored call back through the encoder. A pump's events are not in the call itself:
// firstEvent and eventCount name a slice of recording.events, so firstEvent 10 with 3 events takes
// entries 10 to 12. Removing entries from that vector would shift the slices of later calls.
void encodeCall(RecordingEncoder& encoder, const Recording& recording, const RecordedCall& call) {
    switch (call.kind) {
        case RecordedKind::Monotonic:
            encodeMonotonic(encoder, call.value);
            break;
        case RecordedKind::TimeOfDay:
            encodeTimeOfDay(encoder, call.value);
            break;
        case RecordedKind::Pump:
            encodePump(encoder, recording.events.data() + call.firstEvent, call.eventCount);
            break;
        case RecordedKind::Checkpoint:
            encodeCheckpoint(encoder, call.checkpoint);
            break;
    }
}

void appendChunk(std::vector<uint8_t>& bytes, RecordingEncoder& encoder,
                 std::vector<size_t>* chunkEnds) {
    const std::vector<uint8_t> chunk = takeChunk(encoder);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    if (chunkEnds)
        chunkEnds->push_back(bytes.size());
}

// A version 1 header: the magic, the version and the program's version text, nothing more.
std::vector<uint8_t> versionOneHeader(const RecordingOrigin& origin) {
    const std::string magic = "Skyward recording\n";
    std::vector<uint8_t> bytes(magic.begin(), magic.end());
    bytes.push_back(1);
    // The length takes a single byte, so it can tell of at most 255 characters. Version 1.0.0
    // makes a header of 18 + 1 + 1 + 5 = 25 bytes.
    bytes.push_back(uint8_t(origin.programVersion.size()));
    bytes.insert(bytes.end(), origin.programVersion.begin(), origin.programVersion.end());
    return bytes;
}

}  // namespace

std::vector<uint8_t> recordingBytes(const Recording& recording, size_t callsPerChunk,
                                    std::vector<size_t>* chunkEnds) {
    const bool versionOne = recording.header.formatVersion == 1;
    std::vector<uint8_t> bytes =
        versionOne ? versionOneHeader(recording.header.origin)
                   : recordingHeader(recording.header.origin, recording.header.rulesStated);
    RecordingEncoder encoder = makeRecordingEncoder();
    for (size_t at = 0; at < recording.calls.size(); ++at) {
        if (!versionOne || recording.calls[at].kind != RecordedKind::Checkpoint)
            encodeCall(encoder, recording, recording.calls[at]);
        // Counts calls by their place in the recording, so a checkpoint left out of a version 1
        // file still counts. 1200 calls at 500 a chunk close chunks after calls 500 and 1000, and
        // the last 200 wait for the flush below. callsPerChunk divides here and must not be 0.
        if ((at + 1) % callsPerChunk == 0)
            appendChunk(bytes, encoder, chunkEnds);
    }
    // Has to come before the last flush, which carries the end record into the file.
    if (recording.complete)
        encodeEnd(encoder);
    if (!encoder.pending.empty())
        appendChunk(bytes, encoder, chunkEnds);
    return bytes;
}

Result<Recording> parseRecording(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> copy = bytes;
    copy.push_back(0);  // fmemopen wants a buffer even for no bytes
    // The length given is that of `bytes`, so the added zero is not part of the file. The stream
    // reads out of `copy`, which is declared first and so outlives it.
    const FileHandle file(fmemopen(copy.data(), bytes.size(), "rb"));
    if (!file)
        return Failure{"fmemopen failed"};
    Result<std::unique_ptr<RecordingReader>> reader = openRecordingReader(file.get());
    if (!reader)
        return Failure{reader.error()};
    Recording recording;
    recording.header = reader.value()->header;
    RecordedCall call;
    ReadOutcome outcome;
    while ((outcome = readNextCall(*reader.value(), call, recording.events)) == ReadOutcome::Call)
        recording.calls.push_back(call);
    if (outcome == ReadOutcome::Fault)
        return Failure{reader.value()->fault};
    // With neither a fault nor an end record the calls simply stopped: the recording is still
    // returned, marked incomplete.
    recording.complete = outcome == ReadOutcome::End;
    return recording;
}

Recording readRecordingFile(const std::string& path) {
    Result<Recording> recording = parseRecording(readBytesFile(path));
    if (!recording)
        throw std::runtime_error(path + ": " + recording.error());
    return std::move(recording.value());
}

std::vector<uint8_t> readBytesFile(const std::string& path) {
    // A file that cannot be opened yields no bytes, the same as an empty one.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void writeBytesFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
