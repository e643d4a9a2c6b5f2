// recordings.cpp -- a recording's calls through the encoder, and a file through the reader
#include "tests/recordings.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "hosts/replay/recording_reader.h"

namespace {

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
    }
}

void appendChunk(std::vector<uint8_t>& bytes, RecordingEncoder& encoder,
                 std::vector<size_t>* chunkEnds) {
    const std::vector<uint8_t> chunk = takeChunk(encoder);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    if (chunkEnds)
        chunkEnds->push_back(bytes.size());
}

}  // namespace

std::vector<uint8_t> recordingBytes(const Recording& recording, size_t callsPerChunk,
                                    std::vector<size_t>* chunkEnds) {
    std::vector<uint8_t> bytes = recordingHeader(recording.programVersion);
    RecordingEncoder encoder = makeRecordingEncoder();
    for (size_t at = 0; at < recording.calls.size(); ++at) {
        encodeCall(encoder, recording, recording.calls[at]);
        if ((at + 1) % callsPerChunk == 0)
            appendChunk(bytes, encoder, chunkEnds);
    }
    if (recording.complete)
        encodeEnd(encoder);
    if (!encoder.pending.empty())
        appendChunk(bytes, encoder, chunkEnds);
    return bytes;
}

Recording readRecordingFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    Result<Recording> recording = parseRecording(bytes.data(), bytes.size());
    if (!recording)
        throw std::runtime_error(path + ": " + recording.error());
    return std::move(recording.value());
}

void writeBytesFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
