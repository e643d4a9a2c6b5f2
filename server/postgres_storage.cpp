// postgres_storage.cpp -- libpqxx connections, lent one request at a time, each with the
// statements prepared; concurrent writers from several servers meet in the database's row
// locks and unique keys
#include "server/postgres_storage.h"

#include <pqxx/pqxx>

#include <utility>

#include "server/board_sql.h"
#include "server/connection_pool.h"
#include "server/digest.h"
#include "server/migrations.h"

namespace {

// SQLSTATE disk_full.
constexpr const char* diskFullState = "53100";

// The database's clock in milliseconds since 1970.
#define NOW "(extract(epoch from clock_timestamp()) * 1000)::bigint"

// Held while a server migrates, so that servers starting together take turns.
constexpr int64_t migrationLock = 0x536b7977;

// Each connection prepares this whole list, and the methods below call the statements by name, so
// a misspelt name shows only when its method runs. Parameters and result columns are matched by
// position: a change to a SELECT list needs the same change where its row is read. NULLIF stores
// the placeholder for a missing date or digest as NULL.
const std::pair<const char*, const char*> statements[] = {
    {"create_session", "INSERT INTO sessions (id, started_at, ticket, daily_date) VALUES ($1, " NOW
                       ", $2, NULLIF($3, ''))"},
    {"clock_now", "SELECT " NOW},
    {"daily_board", boardSql::dailyBoard},
    {"session_state",
     "SELECT ended_at IS NOT NULL, started_at < " NOW " - $2 FROM sessions WHERE id = $1 "
     "FOR UPDATE"},
    {"end_session", "UPDATE sessions SET ended_at = " NOW " WHERE id = $1"},
    {"find_session", "SELECT started_at, ended_at, used_at IS NOT NULL, " NOW
                     ", ticket, daily_date FROM sessions WHERE id = $1"},
    {"prune_sessions", "DELETE FROM sessions WHERE started_at < " NOW " - $1"},
    {"use_session", "UPDATE sessions SET used_at = " NOW
                    " WHERE id = $1 AND used_at IS NULL AND ended_at IS NOT NULL"},
    {"add_recording",
     "INSERT INTO recordings (sha256, size, bytes) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING"},
    {"add_game",
     "INSERT INTO games (recording_sha256, name, round, progress, play_seconds, "
     "program_version, game_digest, daily_date, submitted_at) VALUES ($1, $2, $3, $4, $5, $6, "
     "NULLIF($7, ''), NULLIF($8, ''), " NOW ") ON CONFLICT DO NOTHING RETURNING " GAME_COLUMNS},
    {"game_by_recording", "SELECT " GAME_COLUMNS " FROM games WHERE recording_sha256 = $1"},
    {"game_by_play", "SELECT " GAME_COLUMNS " FROM games WHERE game_digest = $1"},
    {"find_game", "SELECT " GAME_COLUMNS " FROM games WHERE id = $1 AND removed_at IS NULL"},
    {"recording_of",
     "SELECT r.bytes FROM games g JOIN recordings r ON r.sha256 = g.recording_sha256 "
     "WHERE g.id = $1 AND g.removed_at IS NULL"},
    {"board_all",
     "SELECT " GAME_COLUMNS " FROM games WHERE removed_at IS NULL" BOARD_ORDER " LIMIT $1"},
    {"board_since",
     "SELECT " GAME_COLUMNS " FROM games WHERE removed_at IS NULL AND submitted_at >= " NOW
     " - $1" BOARD_ORDER " LIMIT $2"},
    {"rank_of", boardSql::rankOf},
    {"below", boardSql::below},
    {"above", boardSql::above},
    {"count_round", boardSql::countRound},
    {"count_progress", boardSql::countProgress},
    {"uncount_round", boardSql::uncountRound},
    {"uncount_progress", boardSql::uncountProgress},
    {"remove_game", "UPDATE games SET removed_at = " NOW
                    " WHERE id = $1 AND removed_at IS NULL RETURNING round, progress"},
    {"keep_secret",
     "INSERT INTO server_secrets (name, value) VALUES ($1, $2) ON CONFLICT DO NOTHING"},
    {"kept_secret", "SELECT value FROM server_secrets WHERE name = $1"},
    {"schema_version", "SELECT COALESCE(MAX(version), 0) FROM schema_migrations"},
};

// Reads the row by position, so GAME_COLUMNS must keep this order: id, name, round, progress, play
// time, submission time, recording hash, program version, removed, daily date.
GameRow gameFrom(const pqxx::row& row) {
    GameRow game;
    game.id = row[0].as<int64_t>();
    game.name = row[1].as<std::string>();
    game.round = row[2].as<int>();
    game.progress = row[3].as<int>();
    game.playSeconds = row[4].as<double>();
    game.submittedAt = row[5].as<int64_t>();
    game.recordingSha256 = row[6].as<std::string>();
    game.programVersion = row[7].as<std::string>();
    game.removed = row[8].as<bool>();
    // as<>() throws on NULL, and this is the one column tested for it; another column that becomes
    // nullable needs the same test.
    if (!row[9].is_null())
        game.dailyDate = row[9].as<std::string>();
    return game;
}

// Turns an empty result into no value, since result[0] may be read only when there is a row.
std::optional<GameRow> firstGame(const pqxx::result& result) {
    if (result.empty())
        return std::nullopt;
    return gameFrom(result[0]);
}

// The entry of the same recording, or of the same game in another file.
std::optional<GameRow> sameGame(pqxx::transaction_base& work, const NewGame& game) {
    // The file's hash is tried before the play's digest. Neither statement filters on removed_at,
    // so a game taken off the board still counts as the same game and cannot be added again.
    if (std::optional<GameRow> existing =
            firstGame(work.exec_prepared("game_by_recording", game.recordingSha256)))
        return existing;
    // Without a digest only the recording can match: add_game stores a missing digest as NULL,
    // which no equality finds.
    if (game.gameDigest.empty())
        return std::nullopt;
    return firstGame(work.exec_prepared("game_by_play", game.gameDigest));
}

// Does everything in one transaction. PostgreSQL rolls back schema changes too, so a statement
// that fails leaves the schema and its recorded version as they were.
void migrate(pqxx::connection& connection) {
    pqxx::work work(connection);
    // The lock lasts until the transaction ends, so no unlock is needed. It must come before the
    // version is read: a server that waited here then sees the migrations that the first one
    // committed and skips them.
    work.exec_params("SELECT pg_advisory_xact_lock($1)", migrationLock);
    work.exec(migrationsTableSql);
    // An empty table gives 0, so every migration numbered from 1 up is applied.
    const int version =
        work.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0][0].as<int>();
    // A newer server has already changed this database; stop before touching tables whose layout
    // this build does not know.
    if (version > latestSchemaVersion())
        throw StorageError("the database's schema is at version " + std::to_string(version) +
                           ", newer than this server's " + std::to_string(latestSchemaVersion()));
    // With the database at version 3, migrations 1 to 3 are skipped and 4 and later run, in the
    // order of the list. The version is not read again inside the loop.
    for (const Migration& migration : migrations(SqlDialect::Postgres)) {
        if (migration.version <= version)
            continue;
        for (const std::string& statement : migration.statements)
            work.exec(statement);
        // Recorded in the same transaction as the statements, so a version is never noted without
        // its changes.
        work.exec_params(
            "INSERT INTO schema_migrations (version, description, applied_at) "
            "VALUES ($1, $2, " NOW ")",
            migration.version, migration.description);
    }
    // Ends the transaction and with it the advisory lock, which lets the next waiting server go
    // on.
    work.commit();
}

// The pool's factory. Prepared statements belong to one connection in PostgreSQL, so each new
// connection has to prepare them for itself.
std::unique_ptr<pqxx::connection> connect(const std::string& url) {
    try {
        auto connection = std::make_unique<pqxx::connection>(url);
        for (const auto& [name, sql] : statements)
            connection->prepare(name, sql);
        return connection;
    } catch (const std::exception& error) {
        // A failed prepare ends here as well as a failed connect, so the message may name an SQL
        // error.
        throw StorageError(std::string("PostgreSQL: cannot connect: ") + error.what());
    }
}

// Each method passes its queries as a lambda to write, read or run, which supply the connection,
// the transaction and the translation of errors. The lambdas capture by reference, which is enough
// because they finish before the method returns. No state but the pool is kept between calls, so
// whatever must be agreed on between servers lives in the database.
class PostgresStorage final : public Storage {
    // Runs `action` on a lent connection; a database error becomes a StorageError, and a
    // broken connection is not lent again.
    template <typename Action>
    auto run(Action&& action) {
        // Held by this variable until run returns or throws, so one action keeps the same
        // connection throughout.
        auto connection = pool_.lend();
        try {
            return action(*connection);
        } catch (const pqxx::broken_connection& error) {
            // Must happen before the throw, while the lent connection is still held here.
            connection.discard();
            throw StorageError(std::string("PostgreSQL: connection lost: ") + error.what());
        } catch (const pqxx::sql_error& error) {
            // The second argument tells a full disk apart from other SQL errors. This handler and
            // the one above must stay before the one for pqxx::failure, which is their base class
            // and would otherwise catch both.
            throw StorageError(std::string("PostgreSQL: ") + error.what(),
                               error.sqlstate() == diskFullState);
        } catch (const pqxx::failure& error) {
            throw StorageError(std::string("PostgreSQL: ") + error.what());
        } catch (const pqxx::usage_error& error) {
            // usage_error does not derive from failure, so it needs a handler of its own.
            throw StorageError(std::string("PostgreSQL: ") + error.what());
        }
    }
    // Runs the action in one transaction and commits after it has returned. When the action
    // throws, the commit is skipped and the destructor of work rolls back. The action must return
    // a value, because it is kept in a variable across the commit.
    template <typename Action>
    auto write(Action&& action) {
        return run([&](pqxx::connection& connection) {
            pqxx::work work(connection);
            auto result = action(work);
            // The result goes back only after this succeeds, so a caller never hears of a change
            // that was not stored.
            work.commit();
            return result;
        });
    }
    // Opens no transaction block: each query sees the database as it stands when that query
    // starts, so two queries in one action may see different states. An action that writes several
    // rows together belongs in write.
    template <typename Action>
    auto read(Action&& action) {
        return run([&](pqxx::connection& connection) {
            pqxx::nontransaction work(connection);
            return action(work);
        });
    }

  public:
    PostgresStorage(const std::string& url, int connections)
        : pool_([url] { return connect(url); }, size_t(connections)) {
        // Runs through run rather than write, because migrate opens and commits its own
        // transaction and a connection can have only one open at a time.
        run([](pqxx::connection& connection) {
            migrate(connection);
            return 0;
        });
    }

    void createSession(const std::string& id, int64_t ticket,
                       const std::optional<std::string>& dailyDate) override {
        write([&](pqxx::transaction_base& work) {
            // The value itself is of no use to the caller; write needs something to return.
            return work.exec_prepared0("create_session", id, ticket, dailyDate.value_or(""))
                .empty();
        });
    }

    // Servers that share the database compare times by its clock, so a difference between their
    // own clocks does not matter.
    int64_t clockNow() override {
        return read([](pqxx::transaction_base& work) {
            return work.exec_prepared1("clock_now")[0].as<int64_t>();
        });
    }

    std::vector<GameRow> dailyBoard(const std::string& date, int limit) override {
        return read([&](pqxx::transaction_base& work) {
            std::vector<GameRow> games;
            for (const pqxx::row& row : work.exec_prepared("daily_board", date, limit))
                games.push_back(gameFrom(row));
            return games;
        });
    }

    // The state is read and changed under one row lock: session_state selects FOR UPDATE, so of
    // two calls for the same session the second waits, then finds it ended. The early returns
    // commit a transaction that changed nothing.
    EndStatus endSession(const std::string& id, int64_t lifetimeMs) override {
        return write([&](pqxx::transaction_base& work) {
            const pqxx::result state = work.exec_prepared("session_state", id, lifetimeMs);
            if (state.empty())
                return EndStatus::Unknown;
            // Tested before expiry, so a session that ended in time still answers AlreadyEnded
            // when asked again hours later.
            if (state[0][0].as<bool>())
                return EndStatus::AlreadyEnded;
            // With a lifetime of 10800000 ms a session started exactly that long ago may still
            // end; one millisecond more and it is expired.
            if (state[0][1].as<bool>())
                return EndStatus::Expired;
            work.exec_prepared0("end_session", id);
            return EndStatus::Ended;
        });
    }

    // The current time comes from the same SELECT as the session's times, so that sessionRefusal
    // can compare them without consulting this server's clock.
    std::optional<SessionRow> findSession(const std::string& id) override {
        return read([&](pqxx::transaction_base& work) -> std::optional<SessionRow> {
            const pqxx::result result = work.exec_prepared("find_session", id);
            if (result.empty())
                return std::nullopt;
            const pqxx::row row = result[0];
            // Filled by position in the order of SessionRow's fields; the three nullopt places are
            // set below when their columns are not NULL.
            SessionRow session{
                id,           row[0].as<int64_t>(), std::nullopt,        row[2].as<bool>(),
                std::nullopt, std::nullopt,         row[3].as<int64_t>()};
            if (!row[1].is_null())
                session.endedAt = row[1].as<int64_t>();
            if (!row[4].is_null())
                session.ticket = row[4].as<int64_t>();
            if (!row[5].is_null())
                session.dailyDate = row[5].as<std::string>();
            return session;
        });
    }

    // Returns the number of rows deleted, whether or not those sessions had ended or been used.
    int64_t pruneSessions(int64_t olderThanMs) override {
        return write([&](pqxx::transaction_base& work) {
            return int64_t(work.exec_prepared("prune_sessions", olderThanMs).affected_rows());
        });
    }

    // Spends the session, stores the recording and the game and raises the counts in one
    // transaction. It uses run and not write because some ways out must not commit: returning
    // without a commit rolls back.
    AddResult addGame(const NewGame& game) override {
        return run([&](pqxx::connection& connection) {
            pqxx::work work(connection);
            // Looked for before the session is touched, so sending the same game twice reports the
            // existing entry and does not spend a second session.
            if (std::optional<GameRow> existing = sameGame(work, game))
                return AddResult{AddStatus::Duplicate, *existing};
            // The UPDATE both tests and marks the session. Of two games sent with one session, the
            // second waits for the row lock, then finds used_at set and changes 0 rows. An unknown
            // session or one that has not ended gives 0 as well.
            if (work.exec_prepared("use_session", game.sessionId).affected_rows() != 1)
                return AddResult{AddStatus::SessionTaken, {}};
            // Comes before the game, whose row refers to this hash. The bytes are wrapped as
            // binary, since a plain string would be sent as text.
            work.exec_prepared("add_recording", game.recordingSha256,
                               int64_t(game.recording->size()),
                               pqxx::binarystring(game.recording->data(), game.recording->size()));
            // ON CONFLICT DO NOTHING returns no row when a unique key is already taken. If the
            // other insert is still uncommitted, this one first waits for its outcome.
            const pqxx::result added = work.exec_prepared(
                "add_game", game.recordingSha256, game.name, game.round, game.progress,
                game.playSeconds, game.programVersion, game.gameDigest, game.dailyDate);
            if (added.empty()) {
                // Another server stored the same recording or game at the same moment.
                work.abort();
                pqxx::nontransaction again(connection);
                // A new query after the conflict sees the row that the other server has committed.
                return AddResult{AddStatus::Duplicate, sameGame(again, game).value_or(GameRow{})};
            }
            const GameRow row = gameFrom(added[0]);
            // The counts change in the same transaction as the game, which keeps them equal to the
            // rows on the board. removeGame takes the same two steps back.
            work.exec_prepared0("count_round", game.round);
            work.exec_prepared0("count_progress", game.round, game.progress);
            work.commit();
            return AddResult{AddStatus::Added, row};
        });
    }

    // Lets servers that start together agree on one value: the first insert wins, the others do
    // nothing, and the SELECT gives everybody the stored value. The caller must use the returned
    // value and not its own fresh one.
    std::string keptSecret(const std::string& name, const std::string& fresh) override {
        return write([&](pqxx::transaction_base& work) {
            work.exec_prepared0("keep_secret", name, fresh);
            return work.exec_prepared1("kept_secret", name)[0].as<std::string>();
        });
    }

    std::optional<GameRow> findGameByPlay(const std::string& gameDigest) override {
        return read([&](pqxx::transaction_base& work) {
            return firstGame(work.exec_prepared("game_by_play", gameDigest));
        });
    }

    std::optional<GameRow> findGameByRecording(const std::string& sha256) override {
        return read([&](pqxx::transaction_base& work) {
            return firstGame(work.exec_prepared("game_by_recording", sha256));
        });
    }

    // Unlike the two lookups above, this one leaves out removed games.
    std::optional<GameRow> findGame(int64_t id) override {
        return read([&](pqxx::transaction_base& work) {
            return firstGame(work.exec_prepared("find_game", id));
        });
    }

    std::optional<std::string> recordingOf(int64_t gameId) override {
        return read([&](pqxx::transaction_base& work) -> std::optional<std::string> {
            const pqxx::result result = work.exec_prepared("recording_of", gameId);
            if (result.empty())
                return std::nullopt;
            // Decodes the bytea column to its raw bytes, zero bytes included.
            return pqxx::binarystring(result[0][0]).str();
        });
    }

    // A period other than All is a sliding window that ends now by the database's clock: with a
    // span of 86400000 ms, a game sent exactly 24 hours ago is still in it.
    std::vector<GameRow> board(Period period, int limit) override {
        return read([&](pqxx::transaction_base& work) {
            const int64_t span = spanOf(period).spanMs;
            const pqxx::result result = period == Period::All
                                            ? work.exec_prepared("board_all", limit)
                                            : work.exec_prepared("board_since", span, limit);
            std::vector<GameRow> games;
            for (const pqxx::row& row : result)
                games.push_back(gameFrom(row));
            return games;
        });
    }

    // Passes the game's own place values and its id, so the row is not looked up again; they must
    // be those stored for it.
    int64_t rankOf(const GameRow& game) override {
        return read([&](pqxx::transaction_base& work) {
            return work
                .exec_prepared("rank_of", game.round, game.progress, game.playSeconds,
                               game.submittedAt, game.id)[0][0]
                .as<int64_t>();
        });
    }

    // Both statements take the same six parameters in the same order, so only the name differs.
    std::vector<GameRow> near(const GameRow& game, bool belowIt, int limit) override {
        return read([&](pqxx::transaction_base& work) {
            std::vector<GameRow> games;
            for (const pqxx::row& row :
                 work.exec_prepared(belowIt ? "below" : "above", game.round, game.progress,
                                    game.playSeconds, game.submittedAt, game.id, limit))
                games.push_back(gameFrom(row));
            return games;
        });
    }

    // Marks the row and keeps it, with its recording, so that the same game is still recognised
    // when it is sent again. A second call finds removed_at set, returns false and leaves the
    // counts alone.
    bool removeGame(int64_t id) override {
        return write([&](pqxx::transaction_base& work) {
            const pqxx::result removed = work.exec_prepared("remove_game", id);
            if (removed.empty())
                return false;
            // Taken from the row just changed, so the counts go down for exactly the round and
            // progress that were counted.
            const int round = removed[0][0].as<int>();
            work.exec_prepared0("uncount_round", round);
            work.exec_prepared0("uncount_progress", round, removed[0][1].as<int>());
            return true;
        });
    }

    int schemaVersion() override {
        return read([](pqxx::transaction_base& work) {
            return work.exec_prepared("schema_version")[0][0].as<int>();
        });
    }

    // Only reads and reports; nothing is repaired. An empty list means that none of these checks
    // found anything.
    std::vector<std::string> integrityProblems() override {
        return read([](pqxx::transaction_base& work) {
            std::vector<std::string> problems;
            // The LEFT JOIN leaves the recording's columns NULL where no recording matches, which
            // picks out the games without one.
            for (const pqxx::row& row :
                 work.exec("SELECT g.id FROM games g LEFT JOIN recordings r ON r.sha256 = "
                           "g.recording_sha256 WHERE r.sha256 IS NULL"))
                problems.push_back("game " + row[0].as<std::string>() + " has no recording");
            // The whole table arrives in one result, so memory must hold all recordings at once.
            for (const pqxx::row& row : work.exec("SELECT sha256, size, bytes FROM recordings")) {
                const std::string bytes = pqxx::binarystring(row[2]).str();
                if (sha256Hex(bytes) != row[0].as<std::string>() ||
                    row[1].as<int64_t>() != int64_t(bytes.size()))
                    problems.push_back("recording " + row[0].as<std::string>() +
                                       " is not its bytes");
            }
            // use_session marks only sessions that have ended, so this count stays 0 as long as
            // rows change through this class alone.
            const int64_t early = work.exec(
                                          "SELECT COUNT(*) FROM sessions WHERE used_at IS NOT "
                                          "NULL AND ended_at IS NULL")[0][0]
                                      .as<int64_t>();
            if (early > 0)
                problems.push_back(std::to_string(early) + " sessions used before their end");
            // Each query yields one number: how many stored counts differ from what the games
            // give.
            for (const char* sql : {boardSql::progressCountsAstray, boardSql::roundCountsAstray}) {
                const int64_t astray = work.exec(sql)[0][0].as<int64_t>();
                if (astray > 0)
                    problems.push_back("the board's counts differ from its games in " +
                                       std::to_string(astray) + " places");
            }
            return problems;
        });
    }

  private:
    ConnectionPool<pqxx::connection> pool_;
};

}  // namespace

std::unique_ptr<Storage> openPostgresStorage(const std::string& url, int connections) {
    return std::make_unique<PostgresStorage>(url, connections);
}
