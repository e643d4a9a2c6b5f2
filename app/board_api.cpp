// board_api.cpp -- the board's routes over HTTP, and its JSON read strictly
#include "app/board_api.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>

#include "app/command_line.h"
#include "app/http_client.h"
#include "recording/recording_reader.h"

namespace {

using nlohmann::json;

// The board replays a game to verify it, behind other players' games.
constexpr double submitTimeoutSeconds = 120;
// Limit for the session, board and entry requests, whose answers are short JSON. endedSession in
// board_run.cpp may use it up once per attempt.
constexpr double askTimeoutSeconds = 20;
// Longer than askTimeoutSeconds because a download may run up to maxRecordingBytes.
constexpr double recordingTimeoutSeconds = 120;

// Percent-encodes everything but letters, digits and "-_.~", so a name or session id cannot end
// its query parameter or path segment early. "A b&c" becomes "A%20b%26c".
std::string urlEncoded(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // A plain char may be negative for bytes above 127; std::isalnum is undefined for such
        // values and the shift below would give a negative index.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += c;
        } else {
            // The high half of the byte comes first, then the low half: 0xC3 is 195, 195 >> 4 is
            // 12 ("C") and 195 & 15 is 3, giving "%C3".
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 15];
        }
    }
    return encoded;
}

// The answer's JSON object, or why it has none.
Result<json> answerObject(const Result<HttpAnswer>& answer) {
    // The failed request is tested first, which lets callers hand over an unchecked answer. Once
    // this returns an object, they may use answer->status freely.
    if (!answer)
        return Failure{answer.error()};
    if (answer->body.empty())
        return Failure{"the board answered nothing (HTTP " + std::to_string(answer->status) + ")"};
    // With exceptions switched off, bad JSON comes back as a discarded value instead of a throw,
    // so it has to be tested before use.
    json parsed = json::parse(answer->body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return Failure{"the board's answer is not what a board says (HTTP " +
                       std::to_string(answer->status) + ", not a JSON object)"};
    return parsed;
}

// The board's own reason for a refusal, or its status.
std::string refusalOf(const json& answer, long status) {
    // Looked up with find because the field may be absent or not a string; both cases fall through
    // to the status text.
    const auto error = answer.find("error");
    if (error != answer.end() && error->is_string())
        return error->get<std::string>();
    return "the board answered HTTP " + std::to_string(status);
}

// Copies one field into `into` and returns true, or returns false and leaves `into` untouched when
// the field is missing or of the wrong JSON type. A caller can therefore treat a field as required
// by testing the result, or as optional by ignoring it.
template <typename T>
bool readField(const json& object, const char* name, T& into) {
    const auto field = object.find(name);
    if (field == object.end())
        return false;
    // Strings are the one non-numeric type handled; every other T is taken to want a JSON number.
    // The types are tested before get, which would otherwise throw on a mismatch.
    if constexpr (std::is_same_v<T, std::string>) {
        if (!field->is_string())
            return false;
    } else if (!field->is_number()) {
        return false;
    }
    // A number is converted to T, so a fractional value read into an int field loses its fraction:
    // 3.9 becomes 3.
    into = field->get<T>();
    return true;
}

// All seven fields are required, and the first one missing or of the wrong type fails the whole
// entry. Used for the rows of a board, for the answer to a submitted game and for a single fetched
// entry, so all three must have the same shape.
Result<BoardEntry> entryOf(const json& object) {
    BoardEntry entry;
    // The object test has to stay first: items of the entries array can be any JSON value, and the
    // lookups are meant for objects.
    if (!object.is_object() || !readField(object, "id", entry.id) ||
        !readField(object, "name", entry.name) || !readField(object, "round", entry.round) ||
        !readField(object, "progress", entry.progress) ||
        !readField(object, "playSeconds", entry.playSeconds) ||
        !readField(object, "rank", entry.rank) ||
        !readField(object, "submittedAt", entry.submittedAt))
        return Failure{
            "an entry of the board's answer lacks its id, name, round, progress, "
            "play time, rank or date"};
    return entry;
}

// Minutes and two-digit seconds, cut down and not rounded: 125.9 gives 125 and then "2:05".
// Negative times count as 0, and hours are not split off, so 3725 gives "62:05".
std::string playTime(double seconds) {
    const long whole = std::lround(std::floor(std::max(seconds, 0.0)));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// Text already as wide as the column, or wider, comes back unchanged; the comparison keeps the
// unsigned subtraction from wrapping round.
std::string padded(const std::string& text, size_t width, bool right) {
    const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
    return right ? fill + text : text + fill;
}

}  // namespace

Result<BoardAddress> boardAddress(const std::string& url) {
    static const std::regex pattern(R"((https?)://[^/?#\s]+(/[^?#\s]*)?)", std::regex::icase);
    if (!std::regex_match(url, pattern))
        return Failure{"--board wants an http:// or https:// address, not " + url};
    std::string root = url;
    // Slashes go before the "/api" test, which would otherwise miss an address ending in "/api/".
    while (root.ends_with('/'))
        root.pop_back();
    if (root.ends_with("/api"))
        root.resize(root.size() - 4);
    return BoardAddress{root, root + "/api/"};
}

// The link has the form that recordingUrl takes apart again when it is given to --watch.
std::string shareLink(const BoardAddress& board, int64_t id) {
    return board.root + "/?watch=" + std::to_string(id);
}

// All or nothing: one bad entry fails the whole board instead of being left out. An empty entries
// array is a valid board and gives an empty vector.
Result<std::vector<BoardEntry>> parseBoard(const std::string& text) {
    const json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return Failure{"the board's answer is not JSON"};
    const auto entries = parsed.find("entries");
    if (entries == parsed.end() || !entries->is_array())
        return Failure{"the board's answer has no entries"};
    std::vector<BoardEntry> board;
    // Entries keep the order in which the board sent them; nothing is sorted here.
    for (const json& item : *entries) {
        Result<BoardEntry> entry = entryOf(item);
        if (!entry)
            return Failure{entry.error()};
        board.push_back(std::move(entry.value()));
    }
    return board;
}

// Returns the body exactly as received, not a re-serialized copy, which is what --json prints. The
// text has been through parseBoard once, and printTop relies on that when it parses it again
// without a check.
Result<std::string> fetchBoardJson(const BoardAddress& board, const std::string& period) {
    HttpRequest request;
    request.url = board.api + "board?period=" + urlEncoded(period) + "&limit=100";
    request.timeoutSeconds = askTimeoutSeconds;
    const Result<HttpAnswer> answer = fetchUrl(request);
    const Result<json> object = answerObject(answer);
    if (!object)
        return Failure{object.error()};
    // Tested after the JSON, because a refusal carries its reason in the same kind of object.
    if (answer->status != 200)
        return Failure{"the board refused: " + refusalOf(object.value(), answer->status)};
    if (const Result<std::vector<BoardEntry>> entries = parseBoard(answer->body); !entries)
        return Failure{entries.error()};
    return answer->body;
}

// Builds all cells as text first, since a column's width is known only after every row has been
// seen. The heading is an ordinary first row, so it takes part in the widths and an empty board
// still prints it.
std::string boardTable(const std::vector<BoardEntry>& entries) {
    const std::vector<std::string> heading = {"rank", "name", "round", "progress",
                                              "time", "date", "id"};
    std::vector<std::vector<std::string>> rows = {heading};
    for (const BoardEntry& entry : entries) {
        // The cells must stand in the order of the heading, and a new column needs a place in
        // rightAligned too. The first 10 characters of an ISO 8601 time are its date:
        // "2031-05-06T07:08:09Z" is cut to "2031-05-06".
        rows.push_back({std::to_string(entry.rank), entry.name, std::to_string(entry.round),
                        std::to_string(entry.progress) + "%", playTime(entry.playSeconds),
                        entry.submittedAt.substr(0, 10), std::to_string(entry.id)});
    }
    std::vector<size_t> widths(heading.size(), 0);
    for (const auto& row : rows) {
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    }
    // Names and dates read from the left, figures from the right.
    const bool rightAligned[] = {true, false, true, true, true, false, true};
    std::string table;
    for (const auto& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            if (column > 0)
                line += "  ";
            line += padded(row[column], widths[column], rightAligned[column]);
        }
        // Padding of a left-aligned last cell would leave blanks at the end of the line; they are
        // dropped.
        while (line.ends_with(' '))
            line.pop_back();
        table += line + "\n";
    }
    if (entries.empty())
        table += "(no games on the board yet)\n";
    return table;
}

// Succeeds only on HTTP 201 with an id and a lifetime. Either the returned session is complete or
// there is a reason, which openBoardSession stores as the refusal.
Result<BoardSession> openSession(const BoardAddress& board) {
    HttpRequest request;
    request.method = "POST";
    request.url = board.api + "sessions";
    request.timeoutSeconds = askTimeoutSeconds;
    const Result<HttpAnswer> answer = fetchUrl(request);
    const Result<json> object = answerObject(answer);
    if (!object)
        return Failure{object.error()};
    if (answer->status != 201)
        return Failure{"the board opened no session: " + refusalOf(object.value(), answer->status)};
    BoardSession session;
    int64_t lifetime = 0;
    if (!readField(object.value(), "session", session.id) ||
        !readField(object.value(), "expiresInSeconds", lifetime))
        return Failure{"the board's session lacks its id or its lifetime"};
    // The board sends a duration, which is turned into a moment on this machine's clock.
    // sendKeptGames later compares it with the same clock, so the board's own clock does not
    // matter.
    session.expiresAt = int64_t(std::time(nullptr)) + lifetime;
    // The clock is optional: when it is absent or no string, session.clock stays empty. A string
    // that does not parse fails the whole session, and the message is written here because
    // parseTimeOfDay's own speaks of --start-time.
    if (std::string clock; readField(object.value(), "clock", clock)) {
        const Result<double> time = parseTimeOfDay(clock);
        if (!time)
            return Failure{"the board's session clock is not HH:MM:SS.cc: " + clock};
        session.clock = time.value();
    }
    return session;
}

// Tells a board that could not be reached from one that said no. `answered` is false only when the
// request itself failed, and endedSession repeats the call in just that case; an unreadable answer
// or another status counts as answered and is final.
SessionEnd endSession(const BoardAddress& board, const std::string& session) {
    HttpRequest request;
    request.method = "POST";
    request.url = board.api + "sessions/" + urlEncoded(session) + "/end";
    request.timeoutSeconds = askTimeoutSeconds;
    const Result<HttpAnswer> answer = fetchUrl(request);
    if (!answer)
        return {false, false, answer.error()};
    const Result<json> object = answerObject(answer);
    if (!object)
        return {false, true, object.error()};
    if (answer->status != 200)
        return {false, true, refusalOf(object.value(), answer->status)};
    return {true, true, ""};
}

// Sorts the answer into three kinds. No answer, HTTP 429 and 5xx leave the default Later, so the
// game can be sent again; any other status, or an answer that cannot be read, is Refused; 200 and
// 201 with a complete entry are OnBoard. Callers keep the recording on Later and let go of it on
// the other two.
SubmitOutcome submitGame(const BoardAddress& board, const std::string& session,
                         const std::string& name, const std::string& recording) {
    HttpRequest request;
    request.method = "POST";
    request.url = board.api + "games?session=" + urlEncoded(session) + "&name=" + urlEncoded(name);
    request.body = recording;
    request.timeoutSeconds = submitTimeoutSeconds;
    SubmitOutcome outcome;
    const Result<HttpAnswer> answer = fetchUrl(request);
    if (!answer) {
        outcome.reason = answer.error();
        return outcome;
    }
    // Taken over before the status is sorted, so every outcome with an answer carries it.
    outcome.retryAfterSeconds = answer->retryAfterSeconds;
    const Result<json> object = answerObject(answer);
    // Comes before the test of the JSON: a busy server may answer with an empty body or an HTML
    // page, and that must not turn a temporary failure into a refusal.
    if (answer->status == 429 || answer->status >= 500) {
        outcome.reason = object ? refusalOf(object.value(), answer->status)
                                : "the board answered HTTP " + std::to_string(answer->status);
        return outcome;
    }
    if (!object) {
        outcome.kind = SubmitOutcome::Kind::Refused;
        outcome.reason = object.error();
        return outcome;
    }
    if (answer->status != 200 && answer->status != 201) {
        outcome.kind = SubmitOutcome::Kind::Refused;
        outcome.reason = refusalOf(object.value(), answer->status);
        return outcome;
    }
    Result<BoardEntry> entry = entryOf(object.value());
    if (!entry) {
        outcome.kind = SubmitOutcome::Kind::Refused;
        outcome.reason = entry.error();
        return outcome;
    }
    outcome.kind = SubmitOutcome::Kind::OnBoard;
    outcome.entry = std::move(entry.value());
    // 201 means the game was newly added, 200 that the board had it already, as when an earlier
    // sending arrived but its answer was lost.
    outcome.known = answer->status == 200;
    return outcome;
}

// The text for Later promises that the game is kept, so it fits only after the caller has stored
// it; sent() in board_run.cpp uses other lines when storing fails.
std::vector<std::string> outcomeLines(const BoardAddress& board, const SubmitOutcome& outcome) {
    switch (outcome.kind) {
        case SubmitOutcome::Kind::OnBoard: {
            const BoardEntry& entry = outcome.entry;
            return {std::string(outcome.known ? "Already on the board: " : "On the board: ") +
                        "round " + std::to_string(entry.round) + ", " +
                        std::to_string(entry.progress) + "%",
                    "Rank " + std::to_string(entry.rank) + " of all time",
                    "Share it: " + shareLink(board, entry.id)};
        }
        case SubmitOutcome::Kind::Refused:
            return {"Not on the board: " + outcome.reason + "."};
        case SubmitOutcome::Kind::Later:
            break;
    }
    // Reached through the break of Later. Standing after the switch, it also gives the function a
    // return on every path.
    return {"The board cannot take it now: " + outcome.reason + ".",
            "It is kept and sent at the next start, within 3 hours of the game's start."};
}

bool isBoardName(const std::string& name) {
    static const std::regex pattern("[A-Za-z0-9 ._-]{1,16}");
    // The pattern must match first: it rules out the empty string, for which front() and back()
    // are undefined.
    return std::regex_match(name, pattern) && name.front() != ' ' && name.back() != ' ';
}

// Tries the three forms from the narrowest to the widest: bare id, share link, any http(s) URL.
// The order matters, since a share link is also a valid URL and would otherwise be fetched as if
// the page were the recording. Only a bare id needs `board`; a link brings its own.
Result<std::string> recordingUrl(const std::string& watched, const BoardAddress* board) {
    // At most 18 digits, so that every accepted id fits into an int64_t.
    static const std::regex digits("[0-9]{1,18}");
    static const std::regex shareLinkPattern(
        R"(([^?#]*)\?(?:[^#]*&)?watch=([0-9]{1,18})(&.*|#.*)?)");
    if (std::regex_match(watched, digits)) {
        if (!board)
            return Failure{"--watch " + watched + " names an entry: which board's? (--board URL)"};
        return board->api + "games/" + watched + "/recording";
    }
    std::smatch match;
    if (std::regex_match(watched, match, shareLinkPattern)) {
        std::string page = match[1].str();
        if (page.ends_with("/index.html"))
            page.resize(page.size() - std::string_view("index.html").size());
        const Result<BoardAddress> linked = boardAddress(page);
        if (!linked)
            return Failure{"--watch: " + watched + " is not a link of a board's page"};
        return linked->api + "games/" + match[2].str() + "/recording";
    }
    static const std::regex anyHttpUrl(R"(https?://[^/?#\s]+([/?#]\S*)?)", std::regex::icase);
    if (!std::regex_match(watched, anyHttpUrl))
        return Failure{
            "--watch wants an entry's id, a share link or a recording's http(s) URL, "
            "not " +
            watched};
    return watched;
}

// A redirect or error status is no recording, even when it has a body: only a non-empty 200 is
// returned. The bytes are not checked to be a recording here.
Result<std::string> fetchRecording(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.timeoutSeconds = recordingTimeoutSeconds;
    // Bounds how much of an answer is taken in, since the URL may point to something other than a
    // board.
    request.answerLimit = size_t(maxRecordingBytes);
    const Result<HttpAnswer> answer = fetchUrl(request);
    if (!answer)
        return Failure{answer.error()};
    if (answer->status != 200) {
        // The address may belong to any server, so a JSON error object is used when there is one
        // and the bare status otherwise.
        const json object = json::parse(answer->body, nullptr, false);
        const std::string reason = object.is_object() ? refusalOf(object, answer->status)
                                                      : "HTTP " + std::to_string(answer->status);
        return Failure{url + ": no recording: " + reason};
    }
    if (answer->body.empty())
        return Failure{url + ": the recording is empty"};
    return answer->body;
}

// Gets the entry's address by cutting "/recording" off: ".../api/games/42/recording" is asked for
// as ".../api/games/42". A recording hosted under another path fails here before any request is
// made.
Result<BoardEntry> fetchEntryOf(const std::string& recordingUrl) {
    static const std::regex entryRecording(R"((.*/api/games/[0-9]{1,18})/recording)");
    std::smatch match;
    if (!std::regex_match(recordingUrl, match, entryRecording))
        return Failure{recordingUrl + " is no entry's recording"};
    HttpRequest request;
    request.url = match[1].str();
    request.timeoutSeconds = askTimeoutSeconds;
    const Result<HttpAnswer> answer = fetchUrl(request);
    const Result<json> object = answerObject(answer);
    if (!object)
        return Failure{object.error()};
    if (answer->status != 200)
        return Failure{refusalOf(object.value(), answer->status)};
    return entryOf(object.value());
}
