// board_api.h -- the score board's API as the native program speaks it: sessions, games sent,
// the board, and recordings fetched to watch
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

// Where a board is: its root (the page's address) and its API under it.
struct BoardAddress {
    std::string root;  // "https://host/path", no slash at the end
    std::string api;   // root + "/api/"
};

struct BoardEntry {
    int64_t id = 0;
    std::string name;
    int round = 0;
    int progress = 0;
    double playSeconds = 0;
    int64_t rank = 0;
    std::string submittedAt;  // ISO 8601, UTC
};

struct BoardSession {
    std::string id;
    int64_t expiresAt = 0;  // seconds since 1970
    // The time of day at which the game's clock starts, when the board hands one out.
    std::optional<double> clock;
};

// What became of a game sent to the board: on it (`known` when it was already), refused
// with the board's reason, or to be sent again later (no network, busy).
struct SubmitOutcome {
    enum class Kind { OnBoard, Refused, Later } kind = Kind::Later;
    BoardEntry entry;
    bool known = false;
    std::string reason;
    int retryAfterSeconds = 0;
};

// The board at `url` (its page's address, or its API's); only http and https addresses.
Result<BoardAddress> boardAddress(const std::string& url);
// The page's link that watches entry `id`.
std::string shareLink(const BoardAddress& board, int64_t id);

// The period's board as the server sent it, checked to be a board.
Result<std::string> fetchBoardJson(const BoardAddress& board, const std::string& period);
// A board's entries from its JSON, or why it is not a board.
Result<std::vector<BoardEntry>> parseBoard(const std::string& json);
// The entries as an aligned table with a heading: rank, name, round, progress, play time,
// date, id.
std::string boardTable(const std::vector<BoardEntry>& entries);

Result<BoardSession> openSession(const BoardAddress& board);
// A session's end: ended, or why not, and whether the board answered at all.
struct SessionEnd {
    bool ended = false;
    bool answered = false;
    std::string reason;
};
SessionEnd endSession(const BoardAddress& board, const std::string& session);
SubmitOutcome submitGame(const BoardAddress& board, const std::string& session,
                         const std::string& name, const std::string& recording);
// The lines that tell a player what became of the game.
std::vector<std::string> outcomeLines(const BoardAddress& board, const SubmitOutcome& outcome);
// Whether the board takes `name` (1 to 16 letters, digits, spaces and .-_).
bool isBoardName(const std::string& name);

// What `--watch` names: an entry's id on `board` (null without one), the page's share link,
// or a recording's URL; the URL of its recording, or why there is none.
Result<std::string> recordingUrl(const std::string& watched, const BoardAddress* board);
// The board's entry whose recording is at `recordingUrl` (.../api/games/ID/recording).
Result<BoardEntry> fetchEntryOf(const std::string& recordingUrl);
// The recording at `url`, at most as large as a recording file may be.
Result<std::string> fetchRecording(const std::string& url);
