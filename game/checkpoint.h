// checkpoint.h -- the game's state taken down for a recording, once a second of play and at the end
#pragma once

#include "platform/checkpoint.h"

struct Game;

// Round, progress and energy as they stand, a digest of every field of the game's state as it
// is stored (floats by their bits), of the star and rock tables, the title's colours and the
// random generator, and one of the visible screen with its colour registers.
Checkpoint takeCheckpoint(Game& game, CheckpointKind kind);
// Hands the checkpoint to the host, which records it or compares it with the recording.
void noteCheckpoint(Game& game, CheckpointKind kind);
