// api.cpp -- the routes, which parse a request, ask the board's service and answer: every
// answer is JSON and every refusal {"error": "...", "code": "..."}
#include "server/api.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <ctime>

#include "server/sessions.h"
#include "server/tickets.h"

namespace {

using Request = HttpRequest;
using Response = HttpResponse;
using nlohmann::json;

// Maps HTTP requests onto the board's operations and their results back onto JSON or recording
// bytes. addApiRoutes binds the board to the handlers; a handler parses its parameters, calls one
// board operation and looks for a Refused in the outcome before taking the value out. Refusals
// found while parsing carry their status directly, while those from the board get it from
// statusOf. The handlers keep no state of their own, so whatever lasts between requests is in the
// Board, which has to outlive the routes.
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

// The client header counts only when the direct peer is one of the trusted proxies; from another
// peer it is ignored, since a client could write anything there. The last item of the list is
// taken, because a proxy that appends puts its own entry there: "a, b" gives " b", then "b". An
// empty last item, as in "a,", falls back to the peer.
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

int statusOf(RefusalKind kind) {
    switch (kind) {
        case RefusalKind::BadRequest:
            return 400;
        case RefusalKind::NeedsToken:
            return 401;
        case RefusalKind::Forbidden:
            return 403;
        case RefusalKind::Unknown:
            return 404;
        case RefusalKind::Conflict:
            return 409;
        case RefusalKind::Expired:
            return 410;
        case RefusalKind::Unacceptable:
            return 422;
        case RefusalKind::RateLimited:
            return 429;
        // Busy leaves the switch for the 503 below, which also gives the function a return value
        // on every path.
        case RefusalKind::Busy:
            break;
    }
    return 503;
}

// Adds the headers that go with a status: how long to wait for 429 and 503, and the scheme to
// authenticate with for 401.
void refuse(Response& response, const Refused& refused) {
    refuse(response, statusOf(refused.kind), refused.refusal);
    if (refused.kind == RefusalKind::RateLimited || refused.kind == RefusalKind::Busy)
        response.setHeader("Retry-After", std::to_string(refused.retryAfterSeconds));
    if (refused.kind == RefusalKind::NeedsToken)
        response.setHeader("WWW-Authenticate", "Bearer");
}

// The range is spelled out here while limitOf compares with largestBoard, so a change to that
// constant has to reach this text too.
const Refusal badLimit{"bad_limit", "limit is a number from 1 to 100"};

// A game id: 1 to 18 digits.
std::optional<int64_t> idFrom(const std::string& digits) {
    // These checks keep std::stoll from throwing: it gets at least one digit, no sign or space,
    // and at most 18 digits, which fit in an int64_t. Leading zeros pass, so "007" is 7.
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(digits);
}

// Starting from json::array() makes an empty list come out as [] where a default json would be
// null.
json entriesJson(const std::vector<Entry>& entries) {
    json all = json::array();
    for (const Entry& entry : entries)
        all.push_back(entryJson(entry.game, entry.rank));
    return all;
}

void createSession(Board& board, const Request& request, Response& response) {
    // Only the exact value "1" asks for the daily flight; daily=true or daily=0 starts an ordinary
    // session without a refusal.
    const bool daily = request.hasParam("daily") && request.param("daily") == "1";
    const Outcome<NewSession> started = startSession(board, clientOf(board, request), daily);
    if (const auto* refused = std::get_if<Refused>(&started))
        return refuse(response, *refused);
    const NewSession& session = std::get<NewSession>(started);
    json body = {{"session", session.id},
                 {"expiresInSeconds", sessionLifetimeMs / 1000},
                 {"clock", clockText(session.ticket)}};
    // The key is left out for an ordinary session, unlike in entryJson, where "daily" is present
    // as null.
    if (session.dailyDate)
        body["daily"] = *session.dailyDate;
    answer(response, 201, body);
}

void finishSession(Board& board, const Request& request, Response& response) {
    // matches[0] is the route's first capture group, here any text without a slash; it goes to
    // endSession unparsed.
    const std::string& id = request.matches[0];
    const Outcome<std::monostate> ended = endSession(board, id);
    if (const auto* refused = std::get_if<Refused>(&ended))
        return refuse(response, *refused);
    answer(response, 200, {{"session", id}, {"ended", true}});
}

// Both a new entry and one that was there already get a Location and the same body; only the
// status, 201 or 200, tells them apart.
void answerEntry(Response& response, const Outcome<Entry>& outcome) {
    if (const auto* refused = std::get_if<Refused>(&outcome))
        return refuse(response, *refused);
    const Entry& entry = std::get<Entry>(outcome);
    response.setHeader("Location", "/api/games/" + std::to_string(entry.game.id));
    answer(response, entry.added ? 201 : 200, entryJson(entry.game, entry.rank));
}

// The request body is the recording itself, so the name and the session travel as parameters.
// Neither is checked here: submitGame receives them as they are, and its refusal becomes the
// answer.
void postGame(Board& board, const Request& request, Response& response) {
    answerEntry(response, submitGame(board, clientOf(board, request), request.param("name"),
                                     request.param("session"), request.body));
}

// limit=N: 10 unless given, from 1 to largestBoard.
std::optional<int> limitOf(const Request& request) {
    if (!request.hasParam("limit"))
        return 10;
    const std::string text = request.param("limit");
    // At most three digits reach std::stoi, so it cannot overflow; "0" passes this test and is
    // refused by the range check below.
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int limit = std::stoi(text);
    if (limit < 1 || limit > largestBoard)
        return std::nullopt;
    return limit;
}

// period=daily&date=YYYY-MM-DD: the day's flight, each name once.
void showDailyBoard(Board& board, const Request& request, Response& response) {
    const std::optional<int> limit = limitOf(request);
    if (!limit)
        return refuse(response, 400, badLimit);
    // Presence alone is refused, even with an empty value, so that a client is not handed a plain
    // top list in place of the window it asked for.
    if (request.hasParam("around") || request.hasParam("after"))
        return refuse(response, 400, {"bad_query", "around and after are for period=all"});
    // The date is not parsed here; dailyTop gets the raw text and its refusal, if any, is passed
    // on.
    const std::string date = request.param("date");
    const Outcome<std::vector<Entry>> entries = dailyTop(board, date, *limit);
    if (const auto* refused = std::get_if<Refused>(&entries))
        return refuse(response, *refused);
    answer(response, 200,
           {{"period", "daily"},
            {"date", date},
            {"entries", entriesJson(std::get<std::vector<Entry>>(entries))}});
}

void showBoard(Board& board, const Request& request, Response& response) {
    const std::string periodName = request.hasParam("period") ? request.param("period") : "all";
    // The daily board is split off before the lookup in periodNamed, because it takes a date and
    // answers with an extra field.
    if (periodName == "daily")
        return showDailyBoard(board, request, response);
    const PeriodSpan* period = periodNamed(periodName);
    if (!period)
        return refuse(response, 400, {"bad_period", "period is " + periodNames()});
    const std::optional<int> limit = limitOf(request);
    if (!limit)
        return refuse(response, 400, badLimit);
    const bool around = request.hasParam("around");
    const bool after = request.hasParam("after");
    if (!around && !after)
        return answer(response, 200,
                      {{"period", periodName},
                       {"entries", entriesJson(topOfBoard(board, period->period, *limit))}});
    // From here on at least one of the two is present. The checks run before any board query, so a
    // contradictory request costs no lookup.
    if (around && after)
        return refuse(response, 400, {"bad_query", "around or after, not both"});
    if (period->period != Period::All)
        return refuse(response, 400, {"bad_query", "around and after are for period=all"});
    const std::optional<int64_t> id = idFrom(request.param(around ? "around" : "after"));
    if (!id)
        return refuse(response, 400, {"bad_query", "around and after take a game's id"});
    // With around=42&limit=5 this calls aroundEntry for game 42 with limit 5; with after=42 it
    // calls afterEntry instead.
    const Outcome<std::vector<Entry>> entries =
        around ? aroundEntry(board, *id, *limit) : afterEntry(board, *id, *limit);
    if (const auto* refused = std::get_if<Refused>(&entries))
        return refuse(response, *refused);
    answer(
        response, 200,
        {{"period", periodName}, {"entries", entriesJson(std::get<std::vector<Entry>>(entries))}});
}

const Refusal noSuchGame{"no_such_game", "no such game on the board"};

void showGame(Board& board, const Request& request, Response& response) {
    const std::optional<int64_t> id = idFrom(request.matches[0]);
    // The route's pattern already admits digits only, so this catches ids longer than 18 digits.
    // They are answered like an id that is not on the board.
    if (!id)
        return refuse(response, 404, noSuchGame);
    const Outcome<Entry> entry = entryOf(board, *id);
    if (const auto* refused = std::get_if<Refused>(&entry))
        return refuse(response, *refused);
    answer(response, 200, entryJson(std::get<Entry>(entry).game, std::get<Entry>(entry).rank));
}

void sendRecording(Board& board, const Request& request, Response& response) {
    const std::optional<int64_t> id = idFrom(request.matches[0]);
    if (!id)
        return refuse(response, 404, noSuchGame);
    // Not const, unlike the other outcomes, so that the recording can be moved into the response
    // below.
    Outcome<std::string> bytes = recordingToWatch(board, *id);
    if (const auto* refused = std::get_if<Refused>(&bytes))
        return refuse(response, *refused);
    // Set only once the bytes are in hand: the refusals above go out with no-store, so the long
    // cache lifetime applies to a recording and not to an error.
    response.setHeader("Content-Disposition",
                       "attachment; filename=\"skyward-game-" + std::to_string(*id) + ".rec\"");
    // A game's recording never changes.
    response.setHeader("Cache-Control", "public, max-age=31536000, immutable");
    response.setContent(std::move(std::get<std::string>(bytes)), "application/octet-stream");
}

void deleteGame(Board& board, const Request& request, Response& response) {
    // Kept in a named local because token is a view into it and has to stay valid through
    // removeEntry.
    const std::string authorization = request.header("Authorization");
    constexpr std::string_view bearer = "Bearer ";
    std::optional<std::string_view> token;
    // The scheme is matched with its capital letter and one space; a missing header or another
    // scheme leaves token empty, which removeEntry can tell from a token of no characters.
    if (authorization.starts_with(bearer))
        token = std::string_view(authorization).substr(bearer.size());
    const std::optional<int64_t> id = idFrom(request.matches[0]);
    // An id that does not parse becomes -1, a value idFrom cannot return, so removeEntry is still
    // called and decides the answer for the token and the id together.
    const Outcome<int64_t> removed = removeEntry(board, token, id.value_or(-1));
    if (const auto* refused = std::get_if<Refused>(&removed))
        return refuse(response, *refused);
    answer(response, 200, {{"removed", std::get<int64_t>(removed)}});
}

}  // namespace

// The cast yields null for exceptions other than StorageError, which then get the general message.
// The status is 503 either way, and the exception's own text is not sent to the client.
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

// Building the object through the library escapes quotes and control characters in the message.
std::string errorJson(const Refusal& refusal) {
    return json{{"error", refusal.message}, {"code", refusal.code}}.dump();
}

// Splits the time into whole seconds and a remainder: 1500 gives second 1 and 500, shown as
// 01.500Z. gmtime_r fills a local struct, so threads can format times at once; tm_year counts from
// 1900 and tm_mon from 0, hence the additions.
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

// The play time is rounded to milliseconds, 12.34567 becoming 12.346. The recording path is built
// by hand and has to keep matching the route in addApiRoutes.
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
            {"recording", "/api/games/" + std::to_string(game.id) + "/recording"},
            {"daily", game.dailyDate ? json(*game.dailyDate) : json(nullptr)}};
}

void addApiRoutes(HttpRoutes& routes, Board& board) {
    // Wraps a handler in the two-argument form the routes take. The handler pointer is captured by
    // value, since the parameter is gone once this lambda returns; the board is captured by
    // reference.
    const auto route = [&board](void (*handler)(Board&, const Request&, Response&)) {
        return [&board, handler](const Request& request, Response& response) {
            handler(board, request, response);
        };
    };
    routes.add("POST", "/api/sessions", "/api/sessions", route(createSession));
    routes.add("POST", "/api/sessions/([^/]+)/end", "/api/sessions/{id}/end", route(finishSession));
    // The only route given a size argument, because its body is a whole recording.
    routes.add("POST", "/api/games", "/api/games", route(postGame), largestRecording);
    routes.add("GET", "/api/board", "/api/board", route(showBoard));
    routes.add("GET", R"(/api/games/(\d+))", "/api/games/{id}", route(showGame));
    routes.add("GET", R"(/api/games/(\d+)/recording)", "/api/games/{id}/recording",
               route(sendRecording));
    routes.add("DELETE", R"(/api/games/(\d+))", "/api/games/{id}", route(deleteGame));
}
