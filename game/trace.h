// trace.h -- the developer's per-frame trace of the flight model, as CSV
#pragma once

#include <string>

#include "platform/file_handle.h"
#include "platform/result.h"

struct Game;

// The trace file at `path`, made empty for writing.
Result<FileHandle> openTrace(const std::string& path);
// Writes the header line when a trace is open.
void writeTraceHeader(Game& game);
// One row for the frame just ended, when a trace is open.
void writeTraceRow(Game& game);
