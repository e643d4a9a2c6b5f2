// board_sql.h -- the board's statements that both databases run as they are written
//
// Parameters are $1, $2, ... and first appear in their order: SQLite numbers named parameters
// by their first appearance, PostgreSQL by their digits, and so both bind them alike.
#pragma once

#define GAME_COLUMNS                                                                             \
    "id, name, round, progress, play_seconds, submitted_at, recording_sha256, program_version, " \
    "removed_at IS NOT NULL, daily_date"
// Best first: by round, then progress, then shorter play, then earlier submission.
#define BOARD_ORDER " ORDER BY round DESC, progress DESC, play_seconds, submitted_at, id"
#define BOARD_ORDER_REVERSED \
    " ORDER BY round, progress, play_seconds DESC, submitted_at DESC, id DESC"

namespace boardSql {

// The best game of each name on date $1's flight, best first, the best $2.
inline constexpr const char* dailyBoard =
    "SELECT " GAME_COLUMNS " FROM (SELECT *, ROW_NUMBER() OVER (PARTITION BY name" BOARD_ORDER
    ") AS place FROM games WHERE daily_date = $1 AND removed_at IS NULL) AS best WHERE place = "
    "1" BOARD_ORDER " LIMIT $2";

// A game's place on the all-time board from the counts kept by round and by progress in a
// round: only the games of its own round and progress are counted one by one.
inline constexpr const char* rankOf =
    "SELECT CAST(1 + (SELECT COALESCE(SUM(games), 0) FROM board_rounds WHERE round > $1) + "
    "(SELECT COALESCE(SUM(games), 0) FROM board_progress WHERE round = $1 AND progress > $2) + "
    "(SELECT COUNT(*) FROM games WHERE removed_at IS NULL AND round = $1 AND progress = $2 AND "
    "(play_seconds < $3 OR (play_seconds = $3 AND (submitted_at < $4 OR (submitted_at = $4 AND "
    "id < $5))))) AS BIGINT)";
// The counts, as a game comes onto the board and leaves it.
inline constexpr const char* countRound =
    "INSERT INTO board_rounds (round, games) VALUES ($1, 1) ON CONFLICT (round) DO UPDATE SET "
    "games = board_rounds.games + 1";
inline constexpr const char* countProgress =
    "INSERT INTO board_progress (round, progress, games) VALUES ($1, $2, 1) ON CONFLICT (round, "
    "progress) DO UPDATE SET games = board_progress.games + 1";
inline constexpr const char* uncountRound =
    "UPDATE board_rounds SET games = games - 1 WHERE round = $1";
inline constexpr const char* uncountProgress =
    "UPDATE board_progress SET games = games - 1 WHERE round = $1 AND progress = $2";
// The games just below and just above a place ($1 to $5: round, progress, play seconds,
// submission, id), at most $6, nearest first: from the same round and progress, the same round,
// and the other rounds, each a seek in games_by_rank rather than a scan from the top.
inline constexpr const char* below =
    "SELECT * FROM (SELECT " GAME_COLUMNS
    " FROM games WHERE removed_at IS NULL AND round = $1 "
    "AND progress = $2 AND (play_seconds, submitted_at, id) > ($3, $4, $5)" BOARD_ORDER
    " LIMIT $6) same UNION ALL SELECT * FROM (SELECT " GAME_COLUMNS
    " FROM games WHERE removed_at IS NULL AND round = $1 AND progress < $2" BOARD_ORDER
    " LIMIT $6) round UNION ALL SELECT * FROM (SELECT " GAME_COLUMNS
    " FROM games WHERE removed_at IS NULL AND round < $1" BOARD_ORDER
    " LIMIT $6) others" BOARD_ORDER " LIMIT $6";
inline constexpr const char* above =
    "SELECT * FROM (SELECT " GAME_COLUMNS
    " FROM games WHERE removed_at IS NULL AND round = $1 "
    "AND progress = $2 AND (play_seconds, submitted_at, id) < ($3, $4, $5)" BOARD_ORDER_REVERSED
    " LIMIT $6) same UNION ALL SELECT * FROM (SELECT " GAME_COLUMNS
    " FROM games WHERE removed_at IS NULL AND round = $1 AND progress > $2" BOARD_ORDER_REVERSED
    " LIMIT $6) round UNION ALL SELECT * FROM (SELECT " GAME_COLUMNS
    " FROM games WHERE removed_at IS NULL AND round > $1" BOARD_ORDER_REVERSED
    " LIMIT $6) others" BOARD_ORDER_REVERSED " LIMIT $6";
// Counts that differ from the board's games: none on a sound board.
inline constexpr const char* progressCountsAstray =
    "SELECT COUNT(*) FROM (SELECT round, progress, COUNT(*) AS games FROM games WHERE removed_at "
    "IS NULL GROUP BY round, progress) g FULL OUTER JOIN board_progress p ON p.round = g.round AND "
    "p.progress = g.progress WHERE COALESCE(g.games, 0) <> COALESCE(p.games, 0)";
inline constexpr const char* roundCountsAstray =
    "SELECT COUNT(*) FROM (SELECT round, COUNT(*) AS games FROM games WHERE removed_at IS NULL "
    "GROUP BY round) g FULL OUTER JOIN board_rounds r ON r.round = g.round WHERE "
    "COALESCE(g.games, 0) <> COALESCE(r.games, 0)";

}  // namespace boardSql
