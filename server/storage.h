// storage.h -- the board's database: sessions, recordings and games, behind one interface that
// SQLite (one machine) and PostgreSQL (several) both give
//
// Every time is in milliseconds since 1970 on the database's own clock, so that servers on
// several machines sharing one PostgreSQL measure sessions on one clock. A failing database
// throws StorageError.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct StorageError : std::runtime_error {
    explicit StorageError(const std::string& what, bool diskFull = false)
        : std::runtime_error(what), full(diskFull) {}
    bool full = false;  // the disk that holds the database has no room left
};

struct SessionRow {
    std::string id;
    int64_t startedAt = 0;
    std::optional<int64_t> endedAt;
    bool used = false;
    // The time of day its game's clock starts at, in hundredths (none: a session made before
    // there were tickets).
    std::optional<int64_t> ticket;
    // The day (YYYY-MM-DD, UTC) whose flight it is for; none for a game of its own.
    std::optional<std::string> dailyDate;
    // The database's clock when the row was read.
    int64_t now = 0;
};

enum class EndStatus { Ended, Unknown, AlreadyEnded, Expired };

struct GameRow {
    int64_t id = 0;
    std::string name;
    int round = 0;
    int progress = 0;
    double playSeconds = 0;
    int64_t submittedAt = 0;
    std::string recordingSha256;
    std::string programVersion;
    bool removed = false;
    std::optional<std::string> dailyDate;  // a game of that day's flight
};

// A verified game, to be stored with its recording and its session used up, all at once.
struct NewGame {
    std::string sessionId;
    std::string name;
    int round = 0;
    int progress = 0;
    double playSeconds = 0;
    std::string programVersion;
    std::string recordingSha256;
    const std::string* recording = nullptr;
    // What the game was (ReplayVerdict::gameDigest); empty: unknown.
    std::string gameDigest;
    // The day whose flight it was (its session's); empty: a game of its own.
    std::string dailyDate;
};

enum class AddStatus {
    Added,
    Duplicate,     // the recording, or the game, is already an entry's: `game` is that one
    SessionTaken,  // the session was used (or is not ended) by the time of the write
};

struct AddResult {
    AddStatus status = AddStatus::Added;
    GameRow game;
};

enum class Period { Day, Week, All };

// Every period of the board, once: its name in the API and its span back from now (0: no
// bound), which both databases use.
struct PeriodSpan {
    Period period;
    std::string_view name;
    int64_t spanMs;
};
inline constexpr PeriodSpan periodSpans[] = {
    {Period::Day, "day", 86'400'000},
    {Period::Week, "week", 7 * 86'400'000},
    {Period::All, "all", 0},
};
const PeriodSpan& spanOf(Period period);
// The period of that name, or nothing.
const PeriodSpan* periodNamed(std::string_view name);
// "day, week or all".
std::string periodNames();

class Storage {
  public:
    virtual ~Storage() = default;

    virtual void createSession(const std::string& id, int64_t ticket,
                               const std::optional<std::string>& dailyDate = std::nullopt) = 0;
    // The database's clock.
    virtual int64_t clockNow() = 0;
    // Ends a session not yet ended, unless it started more than `lifetimeMs` ago.
    virtual EndStatus endSession(const std::string& id, int64_t lifetimeMs) = 0;
    virtual std::optional<SessionRow> findSession(const std::string& id) = 0;
    // Removes the sessions that started before `olderThanMs` ago; gives how many.
    virtual int64_t pruneSessions(int64_t olderThanMs) = 0;

    // Stores the game, its recording (once per SHA-256) and marks its session used, in one
    // transaction that is durable when this returns.
    virtual AddResult addGame(const NewGame& game) = 0;
    // The game whose recording has this SHA-256, removed or not.
    virtual std::optional<GameRow> findGameByRecording(const std::string& sha256) = 0;
    // The game that was this game (its game digest), whatever its file, removed or not.
    virtual std::optional<GameRow> findGameByPlay(const std::string& gameDigest) = 0;
    // A game on the board (not removed).
    virtual std::optional<GameRow> findGame(int64_t id) = 0;
    virtual std::optional<std::string> recordingOf(int64_t gameId) = 0;
    // The best `limit` games submitted in the period, best first: by round, then progress,
    // then shorter play, then earlier submission.
    virtual std::vector<GameRow> board(Period period, int limit) = 0;
    // The best game of each name on the day's flight, best first, the best `limit`.
    virtual std::vector<GameRow> dailyBoard(const std::string& date, int limit) = 0;
    // The game's place on the all-time board, from 1.
    virtual int64_t rankOf(const GameRow& game) = 0;
    // Up to `limit` games of the all-time board just below `game` (or just above it), nearest
    // first.
    virtual std::vector<GameRow> near(const GameRow& game, bool belowIt, int limit) = 0;
    // Takes a game off the board; false when there is no such game on it.
    virtual bool removeGame(int64_t id) = 0;

    // The secret kept under `name`: `fresh` when none was kept yet, which it then is, so that
    // every server on the database has the one that was kept first.
    virtual std::string keptSecret(const std::string& name, const std::string& fresh) = 0;

    virtual int schemaVersion() = 0;
    // What is wrong with the database, one line each: none when it checks clean.
    virtual std::vector<std::string> integrityProblems() = 0;
};

// `database` is a PostgreSQL URL (postgresql://... or postgres://...) or a SQLite file. Opens
// it with up to `connections` connections and brings its schema up to date.
std::unique_ptr<Storage> openStorage(const std::string& database, int connections);
bool isPostgresUrl(const std::string& database);
