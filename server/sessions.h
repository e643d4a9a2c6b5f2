// sessions.h -- the single-use sessions that a game's program opens at its start and closes at
// its end, and the wall-clock rule that its recording must meet
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/refusal.h"
#include "server/storage.h"

inline constexpr int64_t sessionLifetimeMs = int64_t(3) * 3600 * 1000;
// Sessions are kept a day, so that an expired one is told as expired and not as unknown.
inline constexpr int64_t sessionKeptMs = int64_t(24) * 3600 * 1000;
// How much longer than its recording a session may last: this much ...
inline constexpr double clockSlackSeconds = 5;
// ... plus this share of the recording's play time.
inline constexpr double clockSlackShare = 0.02;

// A new session id: 128 bits from the system's generator, as 32 hex digits.
std::string newSessionId();
bool isSessionId(std::string_view text);

// Why the session cannot take a game now (not ended, used, expired), or nothing.
std::optional<Refusal> sessionRefusal(const SessionRow& session);

// Why a recording of `playSeconds` (its first to its last clock reading) was not played in the
// session (its start to its end on the wall clock), or nothing when the session covers it and
// lasts at most 5 s plus 2 % longer.
std::optional<Refusal> clockRefusal(const SessionRow& session, double playSeconds);
