// sessions.cpp -- session ids and the rules a session's game meets
#include "server/sessions.h"

#include <cstdio>

#include "server/digest.h"

namespace {

// Each byte becomes two hex digits.
constexpr size_t sessionIdBytes = 16;

// Three decimals, the precision that refusal messages show: 12.3456 becomes "12.346 s".
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", value);
    return text;
}

}  // namespace

std::string newSessionId() {
    return randomHex(sessionIdBytes);
}

// Checks the form only, not whether the session exists. Capital letters fail, since ids are
// compared as exact text.
bool isSessionId(std::string_view text) {
    if (text.size() != 2 * sessionIdBytes)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::optional<Refusal> sessionRefusal(const SessionRow& session) {
    // Exactly three hours still passes. Age is tested first, so an old session is called expired
    // even if it was used.
    if (session.now - session.startedAt > sessionLifetimeMs)
        return Refusal{"session_expired", "session expired (a session lasts 3 hours)"};
    if (!session.endedAt)
        return Refusal{"session_not_ended",
                       "session not ended: its program has not said that it ended"};
    if (session.used)
        return Refusal{"session_used", "session already used for a game"};
    return std::nullopt;
}

std::optional<Refusal> clockRefusal(const SessionRow& session, double playSeconds) {
    // A session without an end counts as 0 s long, so call sessionRefusal first.
    const double wallSeconds =
        double(session.endedAt.value_or(session.startedAt) - session.startedAt) / 1000;
    const std::string measured =
        " (" + seconds(playSeconds) + " of play in a session of " + seconds(wallSeconds) + ")";
    if (wallSeconds < playSeconds)
        return Refusal{"clock_fast",
                       "the recording's clock ran faster than the wall clock" + measured};
    // For 100 s of play the limit is 100 + 5 + 2 = 107 s: a session of 107 s passes, one of 108 s
    // is refused.
    if (wallSeconds > playSeconds + clockSlackSeconds + clockSlackShare * playSeconds)
        return Refusal{"clock_slow",
                       "the recording's clock ran slower than the wall clock" + measured};
    return std::nullopt;
}
