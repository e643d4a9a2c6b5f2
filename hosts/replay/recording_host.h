// recording_host.h -- a host that writes down everything another host answers, as it comes
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/result.h"
#include "recording/recording_file.h"

// A host that passes every call to `inner` and writes its answers (time readings, times of
// day, pumped events) and the program's checkpoints to a recording at `path`
// (recording/recording_file.h), whose header names the program and data of `origin`. What was
// answered reaches the file within a quarter of a second of the recording's clock, and at once
// after a pump that ends the program, so a killed program leaves a file that replays up to
// there; the end record is written and the file closed when the host is destroyed. Fails
// when the file cannot be made; a later write failure is told on stderr once and ends the
// recording, not the program.
Result<std::unique_ptr<Host>> makeRecordingHost(std::unique_ptr<Host> inner,
                                                const std::string& path,
                                                const RecordingOrigin& origin);
// The same for an `inner` that is not handed over: it must outlive the recording host.
Result<std::unique_ptr<Host>> makeRecordingHost(Host& inner, const std::string& path,
                                                const RecordingOrigin& origin);
