// trace.h -- the developer's per-frame trace of the flight model, as CSV
#pragma once

struct Game;

// Writes the header line when a trace is open.
void writeTraceHeader(Game& game);
// One row for the frame just ended, when a trace is open.
void writeTraceRow(Game& game);
