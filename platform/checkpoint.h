// checkpoint.h -- what a recording keeps of the game now and then, to prove a replay follows it
#pragma once

#include <cstdint>

enum class CheckpointKind : uint8_t {
    Second,  // a second of play has passed
    End,     // the program is ending
};

struct Checkpoint {
    CheckpointKind kind = CheckpointKind::Second;
    int32_t round = 0;
    int32_t progress = 0;
    int32_t energy = 0;
    uint64_t stateDigest = 0;   // the game's variables, its star and rock tables, the random state
    uint64_t screenDigest = 0;  // the screen memory and the colour registers
};

inline bool operator==(const Checkpoint& left, const Checkpoint& right) {
    return left.kind == right.kind && left.round == right.round &&
           left.progress == right.progress && left.energy == right.energy &&
           left.stateDigest == right.stateDigest && left.screenDigest == right.screenDigest;
}
