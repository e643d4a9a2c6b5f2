// api.cpp -- the routes; every answer is JSON and every refusal {"error": "..."}
#include "server/api.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <ctime>

#include "server/digest.h"
#include "server/names.h"
#include "server/sessions.h"

namespace {

using Request = HttpRequest;
using Response = HttpResponse;
using nlohmann::json;

void answer(Response& response, int status, const json& body) {
    response.status = status;
    response.setHeader("Cache-Control", "no-store");
    response.setContent(body.dump(), "application/json");
}

void refuse(Response& response, int status, const Refusal& refusal) {
    response.status = status;
    response.setHeader("Cache-Control", "no-store");
    response.setContent(errorJson(refusal), "application/json");
}

void refuseForNow(Response& response, int status, const Refusal& refusal, int retryAfter) {
    refuse(response, status, refusal);
    response.setHeader("Retry-After", std::to_string(retryAfter));
}

std::string clientOf(const Board& board, const Request& request) {
    const std::vector<std::string>& proxies = board.settings.trustedProxies;
    if (board.settings.clientHeader.empty() ||
        std::find(proxies.begin(), proxies.end(), request.peer) == proxies.end())
        return request.peer;
    const std::string forwarded = request.header(board.settings.clientHeader);
    std::string_view last = forwarded;
    if (const size_t comma = last.rfind(','); comma != std::string_view::npos)
        last.remove_prefix(comma + 1);
    while (!last.empty() && last.front() == ' ')
        last.remove_prefix(1);
    return last.empty() ? request.peer : std::string(last);
}

bool admitted(RateLimiter& limiter, const Board& board, const Request& request,
              Response& response) {
    const Admission admission = limiter.admit(clientOf(board, request));
    if (!admission.allowed)
        refuseForNow(response, 429, {"rate_limited", "too many requests: try again later"},
                     admission.retryAfterSeconds);
    return admission.allowed;
}

// A game id: 1 to 18 digits.
std::optional<int64_t> idFrom(const std::string& digits) {
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(digits);
}

// A game id from the path.
std::optional<int64_t> gameId(const Request& request) {
    return idFrom(request.matches[0]);
}

void createSession(Board& board, const Request& request, Response& response) {
    if (!admitted(board.sessionLimiter, board, request, response))
        return;
    const std::string id = newSessionId();
    board.storage.createSession(id);
    answer(response, 201, {{"session", id}, {"expiresInSeconds", sessionLifetimeMs / 1000}});
}

void endSession(Board& board, const Request& request, Response& response) {
    const std::string id = request.matches[0];
    if (!isSessionId(id))
        return refuse(response, 404, {"session_unknown", "session unknown"});
    switch (board.storage.endSession(id, sessionLifetimeMs)) {
        case EndStatus::Ended:
            return answer(response, 200, {{"session", id}, {"ended", true}});
        case EndStatus::Unknown:
            return refuse(response, 404, {"session_unknown", "session unknown"});
        case EndStatus::AlreadyEnded:
            return refuse(response, 409, {"session_ended", "session already ended"});
        case EndStatus::Expired:
            return refuse(response, 410,
                          {"session_expired", "session expired (a session lasts 3 hours)"});
    }
}

const Refusal removedRecording{"removed", "this recording was removed from the board"};
const Refusal noSuchGame{"no_such_game", "no such game on the board"};
const Refusal badLimit{"bad_limit", "limit is a number from 1 to 100"};

void answerEntry(Board& board, Response& response, int status, const GameRow& game) {
    response.setHeader("Location", "/api/games/" + std::to_string(game.id));
    answer(response, status, entryJson(game, board.storage.rankOf(game)));
}

void submitGame(Board& board, const Request& request, Response& response) {
    if (!admitted(board.gameLimiter, board, request, response))
        return;
    const std::optional<std::string> name = boardName(request.param("name"));
    if (!name)
        return refuse(response, 422,
                      {"bad_name", "bad name: 1 to 16 letters, digits, spaces and .-_ are a name"});
    if (request.body.empty())
        return refuse(response, 422, {"empty_body", "not a recording: the body is empty"});
    const std::string sha256 = sha256Hex(request.body);
    // The same recording again is the same entry, whatever session comes with it.
    if (const std::optional<GameRow> known = board.storage.findGameByRecording(sha256)) {
        if (known->removed)
            return refuse(response, 422, removedRecording);
        return answerEntry(board, response, 200, *known);
    }
    const std::string sessionId = request.param("session");
    const std::optional<SessionRow> session =
        isSessionId(sessionId) ? board.storage.findSession(sessionId) : std::nullopt;
    if (!session)
        return refuse(response, 422, {"session_unknown", "session unknown"});
    if (const std::optional<Refusal> refusal = sessionRefusal(*session))
        return refuse(response, 422, *refusal);

    std::optional<std::future<ReplayVerdict>> pending = board.verifier.submit(request.body);
    if (!pending)
        return refuseForNow(response, 503,
                            {"verifiers_busy", "busy verifying other games: try again later"},
                            board.verifier.retryAfterSeconds());
    const ReplayVerdict verdict = pending->get();
    board.metrics.verdict(std::string(verdictCode(verdict.fault)));
    if (const std::optional<Refusal> refusal = verdictRefusal(verdict))
        return refuse(response, 422, *refusal);
    const double playSeconds = verdict.lastClock - verdict.firstClock;
    if (const std::optional<Refusal> refusal = clockRefusal(*session, playSeconds))
        return refuse(response, 422, *refusal);

    NewGame game{sessionId,        *name,        verdict.round,
                 verdict.progress, playSeconds,  verdict.programVersion,
                 sha256,           &request.body};
    const AddResult added = board.storage.addGame(game);
    switch (added.status) {
        case AddStatus::Added:
            return answerEntry(board, response, 201, added.game);
        case AddStatus::Duplicate:
            if (added.game.removed)
                return refuse(response, 422, removedRecording);
            return answerEntry(board, response, 200, added.game);
        case AddStatus::SessionTaken:
            return refuse(response, 422, {"session_used", "session already used for a game"});
    }
}

void showBoard(Board& board, const Request& request, Response& response) {
    const std::string periodName = request.hasParam("period") ? request.param("period") : "all";
    const PeriodSpan* period = periodNamed(periodName);
    if (!period)
        return refuse(response, 400, {"bad_period", "period is " + periodNames()});
    int limit = 10;
    if (request.hasParam("limit")) {
        const std::string text = request.param("limit");
        if (text.empty() || text.size() > 3 ||
            text.find_first_not_of("0123456789") != std::string::npos)
            return refuse(response, 400, badLimit);
        limit = std::stoi(text);
        if (limit < 1 || limit > largestBoard)
            return refuse(response, 400, badLimit);
    }
    const bool around = request.hasParam("around");
    const bool after = request.hasParam("after");
    json entries = json::array();
    if (!around && !after) {
        int64_t rank = 0;
        for (const GameRow& game : board.storage.board(period->period, limit))
            entries.push_back(entryJson(game, ++rank));
        return answer(response, 200, {{"period", periodName}, {"entries", std::move(entries)}});
    }
    if (around && after)
        return refuse(response, 400, {"bad_query", "around or after, not both"});
    if (period->period != Period::All)
        return refuse(response, 400, {"bad_query", "around and after are for period=all"});
    const std::optional<int64_t> id = idFrom(request.param(around ? "around" : "after"));
    if (!id)
        return refuse(response, 400, {"bad_query", "around and after take a game's id"});
    const std::optional<GameRow> game = board.storage.findGame(*id);
    if (!game)
        return refuse(response, 404, noSuchGame);
    const int64_t rank = board.storage.rankOf(*game);
    if (after) {
        int64_t next = rank;
        for (const GameRow& below : board.storage.near(*game, true, limit))
            entries.push_back(entryJson(below, ++next));
        return answer(response, 200, {{"period", periodName}, {"entries", std::move(entries)}});
    }
    // The game in the middle, or as near it as the ends of the board let it be.
    const std::vector<GameRow> above = board.storage.near(*game, false, limit - 1);
    const std::vector<GameRow> below = board.storage.near(*game, true, limit - 1);
    const size_t room = size_t(limit - 1);
    const size_t upper =
        std::min(above.size(), std::max(room / 2, room - std::min(room, below.size())));
    const size_t lower = std::min(below.size(), room - upper);
    for (size_t at = upper; at > 0; --at)
        entries.push_back(entryJson(above[at - 1], rank - int64_t(at)));
    entries.push_back(entryJson(*game, rank));
    for (size_t at = 0; at < lower; ++at)
        entries.push_back(entryJson(below[at], rank + int64_t(at) + 1));
    answer(response, 200, {{"period", periodName}, {"entries", std::move(entries)}});
}

void showGame(Board& board, const Request& request, Response& response) {
    const std::optional<int64_t> id = gameId(request);
    const std::optional<GameRow> game = id ? board.storage.findGame(*id) : std::nullopt;
    if (!game)
        return refuse(response, 404, noSuchGame);
    answer(response, 200, entryJson(*game, board.storage.rankOf(*game)));
}

void sendRecording(Board& board, const Request& request, Response& response) {
    const std::optional<int64_t> id = gameId(request);
    std::optional<std::string> bytes = id ? board.storage.recordingOf(*id) : std::nullopt;
    if (!bytes)
        return refuse(response, 404, noSuchGame);
    response.setHeader("Content-Disposition",
                       "attachment; filename=\"skyward-game-" + std::to_string(*id) + ".rec\"");
    // A game's recording never changes.
    response.setHeader("Cache-Control", "public, max-age=31536000, immutable");
    response.setContent(std::move(*bytes), "application/octet-stream");
}

void removeGame(Board& board, const Request& request, Response& response) {
    if (!board.settings.adminToken)
        return refuse(response, 403,
                      {"removal_off", "removal is off: the server has no admin token"});
    const std::string authorization = request.header("Authorization");
    constexpr std::string_view bearer = "Bearer ";
    if (!authorization.starts_with(bearer)) {
        response.setHeader("WWW-Authenticate", "Bearer");
        return refuse(response, 401, {"token_needed", "removal needs the admin token"});
    }
    if (!sameSecret(std::string_view(authorization).substr(bearer.size()),
                    *board.settings.adminToken))
        return refuse(response, 403, {"wrong_token", "wrong admin token"});
    const std::optional<int64_t> id = gameId(request);
    if (!id || !board.storage.removeGame(*id))
        return refuse(response, 404, noSuchGame);
    answer(response, 200, {{"removed", *id}});
}

}  // namespace

void answerFailure(const std::exception& error, HttpResponse& response) {
    const auto* storage = dynamic_cast<const StorageError*>(&error);
    response.status = 503;
    response.setHeader("Retry-After", "5");
    response.setHeader("Cache-Control", "no-store");
    if (storage && storage->full)
        response.setContent(
            errorJson({"storage_full", "the board's storage is full: try again later"}),
            "application/json");
    else
        response.setContent(
            errorJson({"unavailable", "the board cannot answer now: try again later"}),
            "application/json");
}

std::string errorJson(const Refusal& refusal) {
    return json{{"error", refusal.message}, {"code", refusal.code}}.dump();
}

std::string isoTime(int64_t milliseconds) {
    const std::time_t seconds = std::time_t(milliseconds / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  int(milliseconds % 1000));
    return text;
}

json entryJson(const GameRow& game, int64_t rank) {
    return {{"id", game.id},
            {"name", game.name},
            {"round", game.round},
            {"progress", game.progress},
            {"playSeconds", std::round(game.playSeconds * 1000) / 1000},
            {"rank", rank},
            {"submittedAt", isoTime(game.submittedAt)},
            {"programVersion", game.programVersion},
            {"sha256", game.recordingSha256},
            {"recording", "/api/games/" + std::to_string(game.id) + "/recording"}};
}

std::string_view verdictCode(VerdictFault fault) {
    switch (fault) {
        case VerdictFault::None:
            return "verified";
        case VerdictFault::NotARecording:
            return "not_a_recording";
        case VerdictFault::OtherProgram:
            return "other_program";
        case VerdictFault::OtherData:
            return "other_data";
        case VerdictFault::Diverges:
            return "diverges";
        case VerdictFault::Incomplete:
            return "incomplete";
        case VerdictFault::TooLong:
            return "too_long";
    }
    return "not_verified";
}

std::optional<Refusal> verdictRefusal(const ReplayVerdict& verdict) {
    if (verdict.fault == VerdictFault::None)
        return std::nullopt;
    return Refusal{std::string(verdictCode(verdict.fault)), verdictText(verdict)};
}

std::string verdictText(const ReplayVerdict& verdict) {
    const std::string because = verdict.reason.empty() ? "" : ": " + verdict.reason;
    switch (verdict.fault) {
        case VerdictFault::None:
            return "verified";
        case VerdictFault::NotARecording:
            return "not a recording" + because;
        case VerdictFault::OtherProgram:
            return "made by another program" + because;
        case VerdictFault::OtherData:
            return "made with other data files" + because;
        case VerdictFault::Diverges:
            return "the replay diverges from the recording" + because;
        case VerdictFault::Incomplete:
            return "the recording is incomplete: its program did not end" + because;
        case VerdictFault::TooLong:
            return "too long" + because;
    }
    return "not verified" + because;
}

void addApiRoutes(HttpRoutes& routes, Board& board) {
    const auto route = [&board](void (*handler)(Board&, const Request&, Response&)) {
        return [&board, handler](const Request& request, Response& response) {
            handler(board, request, response);
        };
    };
    routes.add("POST", "/api/sessions", "/api/sessions", route(createSession));
    routes.add("POST", "/api/sessions/([^/]+)/end", "/api/sessions/{id}/end", route(endSession));
    routes.add("POST", "/api/games", "/api/games", route(submitGame), largestRecording);
    routes.add("GET", "/api/board", "/api/board", route(showBoard));
    routes.add("GET", R"(/api/games/(\d+))", "/api/games/{id}", route(showGame));
    routes.add("GET", R"(/api/games/(\d+)/recording)", "/api/games/{id}/recording",
               route(sendRecording));
    routes.add("DELETE", R"(/api/games/(\d+))", "/api/games/{id}", route(removeGame));
}
