// api.cpp -- the routes; every answer is JSON and every refusal {"error": "..."}
#include "server/api.h"

#include <cinttypes>
#include <cmath>
#include <ctime>

#include "server/digest.h"
#include "server/names.h"
#include "server/sessions.h"

namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

void answer(Response& response, int status, const json& body) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(body.dump(), "application/json");
}

void refuse(Response& response, int status, std::string_view message) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(errorJson(message), "application/json");
}

void refuseForNow(Response& response, int status, std::string_view message, int retryAfter) {
    refuse(response, status, message);
    response.set_header("Retry-After", std::to_string(retryAfter));
}

std::string clientOf(const Board& board, const Request& request) {
    if (board.settings.clientHeader.empty())
        return request.remote_addr;
    const std::string forwarded = request.get_header_value(board.settings.clientHeader);
    std::string_view last = forwarded;
    if (const size_t comma = last.rfind(','); comma != std::string_view::npos)
        last.remove_prefix(comma + 1);
    while (!last.empty() && last.front() == ' ')
        last.remove_prefix(1);
    return last.empty() ? request.remote_addr : std::string(last);
}

bool admitted(RateLimiter& limiter, const Board& board, const Request& request,
              Response& response) {
    const Admission admission = limiter.admit(clientOf(board, request));
    if (!admission.allowed)
        refuseForNow(response, 429, "too many requests: try again later",
                     admission.retryAfterSeconds);
    return admission.allowed;
}

// A game id from the path: up to 18 digits.
std::optional<int64_t> gameId(const Request& request) {
    const std::string digits = request.matches[1];
    if (digits.empty() || digits.size() > 18)
        return std::nullopt;
    return std::stoll(digits);
}

void createSession(Board& board, const Request& request, Response& response) {
    if (!admitted(board.sessionLimiter, board, request, response))
        return;
    const std::string id = newSessionId();
    board.storage.createSession(id);
    answer(response, 201, {{"session", id}, {"expiresInSeconds", sessionLifetimeMs / 1000}});
}

void endSession(Board& board, const Request& request, Response& response) {
    const std::string id = request.matches[1];
    if (!isSessionId(id))
        return refuse(response, 404, "session unknown");
    switch (board.storage.endSession(id, sessionLifetimeMs)) {
        case EndStatus::Ended:
            return answer(response, 200, {{"session", id}, {"ended", true}});
        case EndStatus::Unknown:
            return refuse(response, 404, "session unknown");
        case EndStatus::AlreadyEnded:
            return refuse(response, 409, "session already ended");
        case EndStatus::Expired:
            return refuse(response, 410, "session expired (a session lasts 3 hours)");
    }
}

void answerEntry(Board& board, Response& response, int status, const GameRow& game) {
    response.set_header("Location", "/api/games/" + std::to_string(game.id));
    answer(response, status, entryJson(game, board.storage.rankOf(game)));
}

void submitGame(Board& board, const Request& request, Response& response) {
    if (!admitted(board.gameLimiter, board, request, response))
        return;
    const std::optional<std::string> name = boardName(request.get_param_value("name"));
    if (!name)
        return refuse(response, 422,
                      "bad name: 1 to 16 letters, digits, spaces and .-_ are a name");
    if (request.body.empty())
        return refuse(response, 422, "not a recording: the body is empty");
    const std::string sha256 = sha256Hex(request.body);
    // The same recording again is the same entry, whatever session comes with it.
    if (const std::optional<GameRow> known = board.storage.findGameByRecording(sha256)) {
        if (known->removed)
            return refuse(response, 422, "this recording was removed from the board");
        return answerEntry(board, response, 200, *known);
    }
    const std::string sessionId = request.get_param_value("session");
    const std::optional<SessionRow> session =
        isSessionId(sessionId) ? board.storage.findSession(sessionId) : std::nullopt;
    if (!session)
        return refuse(response, 422, "session unknown");
    if (const std::optional<std::string> refusal = sessionRefusal(*session))
        return refuse(response, 422, *refusal);

    std::optional<std::future<ReplayVerdict>> pending = board.verifier.submit(request.body);
    if (!pending)
        return refuseForNow(response, 503, "busy verifying other games: try again later",
                            board.verifier.retryAfterSeconds());
    const ReplayVerdict verdict = pending->get();
    if (const std::optional<std::string> refusal = verdictRefusal(verdict))
        return refuse(response, 422, *refusal);
    const double playSeconds = verdict.lastClock - verdict.firstClock;
    if (const std::optional<std::string> refusal = clockRefusal(*session, playSeconds))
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
                return refuse(response, 422, "this recording was removed from the board");
            return answerEntry(board, response, 200, added.game);
        case AddStatus::SessionTaken:
            return refuse(response, 422, "session already used for a game");
    }
}

void showBoard(Board& board, const Request& request, Response& response) {
    const std::string periodName =
        request.has_param("period") ? request.get_param_value("period") : "all";
    const std::map<std::string, Period> periods = {
        {"day", Period::Day}, {"week", Period::Week}, {"all", Period::All}};
    const auto period = periods.find(periodName);
    if (period == periods.end())
        return refuse(response, 400, "period is day, week or all");
    int limit = 10;
    if (request.has_param("limit")) {
        const std::string text = request.get_param_value("limit");
        if (text.empty() || text.size() > 3 ||
            text.find_first_not_of("0123456789") != std::string::npos)
            return refuse(response, 400, "limit is a number from 1 to 100");
        limit = std::stoi(text);
        if (limit < 1 || limit > largestBoard)
            return refuse(response, 400, "limit is a number from 1 to 100");
    }
    json entries = json::array();
    int64_t rank = 0;
    for (const GameRow& game : board.storage.board(period->second, limit))
        entries.push_back(entryJson(game, ++rank));
    answer(response, 200, {{"period", periodName}, {"entries", std::move(entries)}});
}

void showGame(Board& board, const Request& request, Response& response) {
    const std::optional<int64_t> id = gameId(request);
    const std::optional<GameRow> game = id ? board.storage.findGame(*id) : std::nullopt;
    if (!game)
        return refuse(response, 404, "no such game on the board");
    answer(response, 200, entryJson(*game, board.storage.rankOf(*game)));
}

void sendRecording(Board& board, const Request& request, Response& response) {
    const std::optional<int64_t> id = gameId(request);
    std::optional<std::string> bytes = id ? board.storage.recordingOf(*id) : std::nullopt;
    if (!bytes)
        return refuse(response, 404, "no such game on the board");
    response.set_header("Content-Disposition",
                        "attachment; filename=\"skyward-game-" + std::to_string(*id) + ".rec\"");
    // A game's recording never changes.
    response.set_header("Cache-Control", "public, max-age=31536000, immutable");
    response.set_content(std::move(*bytes), "application/octet-stream");
}

void removeGame(Board& board, const Request& request, Response& response) {
    if (!board.settings.adminToken)
        return refuse(response, 403, "removal is off: the server has no admin token");
    const std::string authorization = request.get_header_value("Authorization");
    constexpr std::string_view bearer = "Bearer ";
    if (!authorization.starts_with(bearer)) {
        response.set_header("WWW-Authenticate", "Bearer");
        return refuse(response, 401, "removal needs the admin token");
    }
    if (!sameSecret(std::string_view(authorization).substr(bearer.size()),
                    *board.settings.adminToken))
        return refuse(response, 403, "wrong admin token");
    const std::optional<int64_t> id = gameId(request);
    if (!id || !board.storage.removeGame(*id))
        return refuse(response, 404, "no such game on the board");
    answer(response, 200, {{"removed", *id}});
}

}  // namespace

std::string errorJson(std::string_view message) {
    return json{{"error", std::string(message)}}.dump();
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

std::optional<std::string> verdictRefusal(const ReplayVerdict& verdict) {
    const std::string because = verdict.reason.empty() ? "" : ": " + verdict.reason;
    switch (verdict.fault) {
        case VerdictFault::None:
            return std::nullopt;
        case VerdictFault::NotARecording:
            return "not a recording" + because;
        case VerdictFault::Unproven:
            return "not proven" + because;
        case VerdictFault::OtherRules:
            return "made by another game" + because;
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

void addApiRoutes(httplib::Server& server, Board& board) {
    const auto route = [&board](void (*handler)(Board&, const Request&, Response&)) {
        return [&board, handler](const Request& request, Response& response) {
            handler(board, request, response);
        };
    };
    server.Post("/api/sessions", route(createSession));
    server.Post(R"(/api/sessions/([^/]+)/end)", route(endSession));
    server.Post("/api/games", route(submitGame));
    server.Get("/api/board", route(showBoard));
    server.Get(R"(/api/games/(\d+))", route(showGame));
    server.Get(R"(/api/games/(\d+)/recording)", route(sendRecording));
    server.Delete(R"(/api/games/(\d+))", route(removeGame));
}
