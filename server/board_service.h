// board_service.h -- the board's rules apart from HTTP: sessions, submissions, the board's pages
// and removal, each giving a typed outcome that the routes turn into a status and JSON
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/replay_verdict.h"
#include "server/metrics.h"
#include "server/rate_limits.h"
#include "server/refusal.h"
#include "server/storage.h"
#include "server/verify_pool.h"

inline constexpr int largestBoard = 100;

struct ApiSettings {
    // SKYWARD_ADMIN_TOKEN: without one there is no removal.
    std::optional<std::string> adminToken;
    // When set, the client is the last address in this header, set by a proxy in front: read
    // only on connections from those proxies.
    std::string clientHeader;
    std::vector<std::string> trustedProxies;
    // What the sessions' tickets are drawn from: SKYWARD_TICKET_SECRET, else the database's.
    std::string ticketSecret;
};

// What the board acts on; all of it outlives the server.
struct Board {
    Storage& storage;
    VerifyPool& verifier;
    RateLimiter& sessionLimiter;
    RateLimiter& gameLimiter;
    ApiSettings settings;
    Metrics& metrics;
};

// Why the board said no, by kind: the routes give each kind its status.
enum class RefusalKind {
    BadRequest,
    NeedsToken,
    Forbidden,
    Unknown,
    Conflict,
    Expired,
    Unacceptable,
    RateLimited,
    Busy,
};

struct Refused {
    RefusalKind kind = RefusalKind::BadRequest;
    Refusal refusal;
    int retryAfterSeconds = 0;  // for RateLimited and Busy
};

template <typename T>
using Outcome = std::variant<T, Refused>;

struct Entry {
    GameRow game;
    int64_t rank = 0;
    bool added = false;  // new on the board, rather than the same recording again
};

struct NewSession {
    std::string id;
    int64_t ticket = 0;  // the time of day its game's clock starts at, in hundredths
    std::optional<std::string> dailyDate;  // the day whose flight it is for
};

// A new session, for `client` (whose sessions a minute are limited), for today's flight with
// `daily`.
Outcome<NewSession> startSession(Board& board, const std::string& client, bool daily);
Outcome<std::monostate> endSession(Board& board, const std::string& id);
// The recording verified by replay and put on the board under `name`, once per recording.
Outcome<Entry> submitGame(Board& board, const std::string& client, const std::string& name,
                          const std::string& sessionId, const std::string& recording);
Outcome<Entry> entryOf(Board& board, int64_t id);
// The best `limit` of the period.
std::vector<Entry> topOfBoard(Board& board, Period period, int limit);
// The best game of each name on the flight of `date` (YYYY-MM-DD), the best `limit`.
Outcome<std::vector<Entry>> dailyTop(Board& board, std::string_view date, int limit);
// The recording of entry `id`, once it may be watched: a game of today's flight only after
// its day.
Outcome<std::string> recordingToWatch(Board& board, int64_t id);
// Up to `limit` entries of the all-time board around entry `id` (it as near the middle as the
// ends let it be), or just below it.
Outcome<std::vector<Entry>> aroundEntry(Board& board, int64_t id, int limit);
Outcome<std::vector<Entry>> afterEntry(Board& board, int64_t id, int limit);
// Takes entry `id` off the board, with the admin token `token` (nothing: none was given).
Outcome<int64_t> removeEntry(Board& board, std::optional<std::string_view> token, int64_t id);

// A verdict's code: "verified", "diverges", ... (the metrics' label and the refusal's code).
std::string_view verdictCode(VerdictFault fault);
// Why a verdict keeps its recording off the board, or nothing when it does not.
std::optional<Refusal> verdictRefusal(const ReplayVerdict& verdict);
// What a verdict says, for people.
std::string verdictText(const ReplayVerdict& verdict);
