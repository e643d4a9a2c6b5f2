// api.h -- the board's JSON API: sessions, submissions verified by replay, the board, entries,
// their recordings and their removal
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/replay_verdict.h"
#include "server/http_server.h"
#include "server/metrics.h"
#include "server/rate_limits.h"
#include "server/refusal.h"
#include "server/storage.h"
#include "server/verify_pool.h"

inline constexpr int largestBoard = 100;
// A recording's body, whatever its framing.
inline constexpr size_t largestRecording = 2u << 20;

struct ApiSettings {
    // SKYWARD_ADMIN_TOKEN: without one there is no removal.
    std::optional<std::string> adminToken;
    // When set, the client is the last address in this header, set by a proxy in front: read
    // only on connections from those proxies.
    std::string clientHeader;
    std::vector<std::string> trustedProxies;
};

// What the routes act on; all of it outlives the server.
struct Board {
    Storage& storage;
    VerifyPool& verifier;
    RateLimiter& sessionLimiter;
    RateLimiter& gameLimiter;
    ApiSettings settings;
    Metrics& metrics;
};

void addApiRoutes(HttpRoutes& routes, Board& board);

// A handler that threw: 503, and whether the database's disk is full.
void answerFailure(const std::exception& error, HttpResponse& response);
// {"error": message, "code": code}
std::string errorJson(const Refusal& refusal);
// A board entry: id, name, round, progress, playSeconds, rank and the rest of the game.
nlohmann::json entryJson(const GameRow& game, int64_t rank);
// A verdict's name in the metrics: "verified", "diverges", ...
std::string_view verdictCode(VerdictFault fault);
// Why a verdict keeps its recording off the board, or nothing when it does not.
std::optional<Refusal> verdictRefusal(const ReplayVerdict& verdict);
// What a verdict says, for people.
std::string verdictText(const ReplayVerdict& verdict);
// Milliseconds since 1970 as an ISO 8601 UTC time, to the millisecond.
std::string isoTime(int64_t milliseconds);
