// end_signals.h -- SIGINT and SIGTERM as a request to end the program, as a window close is
#pragma once

// Catches SIGINT and SIGTERM, each unless the program was started with it ignored (as a
// background job is for SIGINT). The first of them only marks the end as requested (the
// host turns that into a Quit event) and puts the caught signals back to their default
// action, so a second one while the program ends stops it at once.
void catchEndSignals();
// Whether SIGINT or SIGTERM has come since catchEndSignals. Safe to ask at any time.
bool endSignalled();
