// api.h -- the board's JSON API: sessions, submissions verified by replay, the board, entries,
// their recordings and their removal
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/replay_verdict.h"
#include "server/http_server.h"
#include "server/rate_limits.h"
#include "server/storage.h"
#include "server/verify_pool.h"

inline constexpr int largestBoard = 100;
// A recording's body, whatever its framing.
inline constexpr size_t largestRecording = 2u << 20;

struct ApiSettings {
    // SKYWARD_ADMIN_TOKEN: without one there is no removal.
    std::optional<std::string> adminToken;
    // When set, the client is the last address in this header (set by a proxy in front).
    std::string clientHeader;
};

// What the routes act on; all of it outlives the server.
struct Board {
    Storage& storage;
    VerifyPool& verifier;
    RateLimiter& sessionLimiter;
    RateLimiter& gameLimiter;
    ApiSettings settings;
};

void addApiRoutes(HttpRoutes& routes, Board& board);

// {"error": message}
std::string errorJson(std::string_view message);
// A board entry: id, name, round, progress, playSeconds, rank and the rest of the game.
nlohmann::json entryJson(const GameRow& game, int64_t rank);
// Why a verdict keeps its recording off the board, or nothing when it does not.
std::optional<std::string> verdictRefusal(const ReplayVerdict& verdict);
// Milliseconds since 1970 as an ISO 8601 UTC time, to the millisecond.
std::string isoTime(int64_t milliseconds);
