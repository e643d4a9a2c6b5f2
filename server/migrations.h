// migrations.h -- the board's schema as numbered steps, the same for SQLite and PostgreSQL
//
// A database records the steps it has taken in schema_migrations; a server brings it up to
// its latest step at start and refuses one that has taken steps it does not know.
#pragma once

#include <string>
#include <vector>

enum class SqlDialect { Sqlite, Postgres };

struct Migration {
    int version = 0;
    std::string description;
    // The step's statements, in the dialect asked for.
    std::vector<std::string> statements;
};

// Every step in order, the versions 1, 2, ...
std::vector<Migration> migrations(SqlDialect dialect);
int latestSchemaVersion();

inline constexpr const char* migrationsTableSql =
    "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
    "description TEXT NOT NULL, applied_at BIGINT NOT NULL)";
