// recording_fuzzer.cpp -- libFuzzer target: any bytes as a recording to read to its end
//
// Run with inputs up to 1 MB in 256 MB (run_fuzzers.sh): the reader must stay within that
// whatever the bytes inflate to. Each call it gives must be sound (a pump's events appended
// after the last, readings finite, the monotonic clock never going back); a refusal must
// give one of its reasons.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "recording/recording_reader.h"

namespace {

bool knownReason(const std::string& reason) {
    return reason == "not a Skyward recording" || reason.starts_with("recording format version ") ||
           reason.starts_with("cut short at byte ") || reason.starts_with("corrupted at byte ") ||
           reason.starts_with("larger than ");
}

bool soundCall(const RecordedCall& call, size_t eventsBefore, size_t eventsAfter,
               double& lastMonotonic) {
    if (call.kind == RecordedKind::Pump)
        return call.firstEvent == eventsBefore && call.firstEvent + call.eventCount == eventsAfter;
    if (eventsAfter != eventsBefore)
        return false;
    if (call.kind == RecordedKind::Checkpoint)
        return true;
    if (!std::isfinite(call.value))
        return false;
    if (call.kind != RecordedKind::Monotonic)
        return true;
    const bool forward = call.value >= lastMonotonic;
    lastMonotonic = call.value;
    return forward;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);  // fmemopen wants a buffer even for no bytes
    const FileHandle file(fmemopen(bytes.data(), size, "rb"));
    if (!file)
        return 0;
    Result<std::unique_ptr<RecordingReader>> reader = openRecordingReader(file.get());
    if (!reader) {
        if (!knownReason(reader.error()))
            __builtin_trap();
        return 0;
    }
    RecordedCall call;
    std::vector<HostEvent> events;
    double lastMonotonic = -INFINITY;
    for (;;) {
        const size_t before = events.size();
        const ReadOutcome outcome = readNextCall(*reader.value(), call, events);
        if (outcome == ReadOutcome::Fault && !knownReason(reader.value()->fault))
            __builtin_trap();
        if (outcome != ReadOutcome::Call)
            return 0;
        if (!soundCall(call, before, events.size(), lastMonotonic))
            __builtin_trap();
        events.clear();
    }
}
