// recording_fuzzer.cpp -- libFuzzer target: any bytes as a recording to replay
//
// A recording the reader accepts must give each pump events of its own within the event
// list and monotonic readings that are finite and never go back; one it refuses must give
// one of its reasons.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "hosts/replay/recording_file.h"
#include "hosts/replay/recording_reader.h"

namespace {

bool soundCalls(const Recording& recording) {
    uint64_t nextEvent = 0;
    double lastMonotonic = -INFINITY;
    for (const RecordedCall& call : recording.calls) {
        if (call.kind == RecordedKind::Pump) {
            if (call.firstEvent != nextEvent)
                return false;
            nextEvent += call.eventCount;
        } else if (!std::isfinite(call.value)) {
            return false;
        } else if (call.kind == RecordedKind::Monotonic) {
            if (call.value < lastMonotonic)
                return false;
            lastMonotonic = call.value;
        }
    }
    return nextEvent == recording.events.size();
}

bool knownReason(const std::string& reason) {
    return reason == "not a Skyward recording" || reason.starts_with("recording format version ") ||
           reason.starts_with("cut short at byte ") || reason.starts_with("corrupted at byte ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Result<Recording> recording = parseRecording(data, size);
    if (recording ? !soundCalls(recording.value()) : !knownReason(recording.error()))
        __builtin_trap();
    return 0;
}
