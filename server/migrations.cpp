// migrations.cpp -- the steps, written once with a few words that the dialects spell apart
#include "server/migrations.h"

#include <string_view>

namespace {

struct Step {
    const char* description;
    std::vector<const char*> statements;
};

// {id} is an auto-numbered primary key, {bytes} a column of binary data.
const std::vector<Step>& steps() {
    static const std::vector<Step> all = {
        {"sessions, recordings and games",
         {"CREATE TABLE sessions (id TEXT PRIMARY KEY, started_at BIGINT NOT NULL, "
          "ended_at BIGINT, used_at BIGINT)",
          "CREATE INDEX sessions_by_start ON sessions (started_at)",
          "CREATE TABLE recordings (sha256 TEXT PRIMARY KEY, size BIGINT NOT NULL, "
          "bytes {bytes} NOT NULL)",
          "CREATE TABLE games (id {id}, "
          "recording_sha256 TEXT NOT NULL UNIQUE REFERENCES recordings (sha256), "
          "name TEXT NOT NULL, round INTEGER NOT NULL, progress INTEGER NOT NULL, "
          "play_seconds DOUBLE PRECISION NOT NULL, program_version TEXT NOT NULL, "
          "submitted_at BIGINT NOT NULL, removed_at BIGINT)",
          "CREATE INDEX games_by_rank ON games "
          "(round DESC, progress DESC, play_seconds, submitted_at, id) WHERE removed_at IS NULL",
          "CREATE INDEX games_by_submission ON games (submitted_at) WHERE removed_at IS NULL"}},
        {"the board's counts by round and by progress",
         {"CREATE TABLE board_rounds (round INTEGER PRIMARY KEY, games BIGINT NOT NULL)",
          "CREATE TABLE board_progress (round INTEGER NOT NULL, progress INTEGER NOT NULL, "
          "games BIGINT NOT NULL, PRIMARY KEY (round, progress))",
          "INSERT INTO board_rounds (round, games) SELECT round, COUNT(*) FROM games "
          "WHERE removed_at IS NULL GROUP BY round",
          "INSERT INTO board_progress (round, progress, games) SELECT round, progress, COUNT(*) "
          "FROM games WHERE removed_at IS NULL GROUP BY round, progress"}},
        {"the sessions' tickets and the server's secrets, which every server on the database "
         "shares",
         {"ALTER TABLE sessions ADD COLUMN ticket INTEGER",
          "CREATE TABLE server_secrets (name TEXT PRIMARY KEY, value TEXT NOT NULL)"}},
        {"games known by what they were, whatever their files",
         {"ALTER TABLE games ADD COLUMN game_digest TEXT",
          "CREATE UNIQUE INDEX games_by_play ON games (game_digest)"}},
        {"today's flight: the sessions and games of a day's one start",
         {"ALTER TABLE sessions ADD COLUMN daily_date TEXT",
          "ALTER TABLE games ADD COLUMN daily_date TEXT",
          "CREATE INDEX games_by_daily ON games (daily_date) WHERE daily_date IS NOT NULL"}},
    };
    return all;
}

std::string spelled(std::string_view text, SqlDialect dialect) {
    const bool sqlite = dialect == SqlDialect::Sqlite;
    const std::pair<std::string_view, std::string_view> words[] = {
        {"{id}", sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                        : "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"},
        {"{bytes}", sqlite ? "BLOB" : "BYTEA"},
    };
    std::string result(text);
    for (const auto& [word, spelling] : words) {
        for (size_t at = result.find(word); at != std::string::npos;
             at = result.find(word, at + spelling.size()))
            result.replace(at, word.size(), spelling);
    }
    return result;
}

}  // namespace

std::vector<Migration> migrations(SqlDialect dialect) {
    std::vector<Migration> result;
    int version = 0;
    for (const Step& step : steps()) {
        Migration migration{++version, step.description, {}};
        for (const char* statement : step.statements)
            migration.statements.push_back(spelled(statement, dialect));
        result.push_back(std::move(migration));
    }
    return result;
}

int latestSchemaVersion() {
    return int(steps().size());
}
