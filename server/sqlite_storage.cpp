// sqlite_storage.cpp -- a pool of connections to one file, each with its statements prepared
// once; writers take the file's lock at the start of their transaction (BEGIN IMMEDIATE) and
// readers go on beside them, as WAL mode allows
#include "server/sqlite_storage.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>

#include "server/board_sql.h"
#include "server/connection_pool.h"
#include "server/digest.h"
#include "server/migrations.h"

namespace {

// The database's clock in milliseconds since 1970.
#define NOW "CAST((julianday('now') - 2440587.5) * 86400000.0 AS INTEGER)"

// How long a statement waits for a lock held by another connection, perhaps in another process,
// before it fails as busy.
constexpr int busyTimeoutMs = 30000;

// One connection with the statements prepared on it. The map compares addresses, not text, so a
// key must be a literal or another constant that stays in place; a temporary string's address
// could be reused and find the wrong statement. Not copyable, since it owns the handle and the
// statements.
struct Database {
    sqlite3* handle = nullptr;
    std::map<const char*, sqlite3_stmt*> statements;

    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (auto& [text, statement] : statements)
            sqlite3_finalize(statement);
        sqlite3_close(handle);
    }
};

bool diskFull(sqlite3* handle) {
    // The low byte of an extended code is its primary code: 266, a read error, masks to 10,
    // SQLITE_IOERR. So every variant of a full disk is recognised.
    return (sqlite3_extended_errcode(handle) & 0xff) == SQLITE_FULL;
}

// Call it right after the failing call, because the handle keeps the message and code of its
// latest call only.
[[noreturn]] void fail(sqlite3* handle, const std::string& what) {
    throw StorageError("SQLite: " + what + ": " + sqlite3_errmsg(handle), diskFull(handle));
}

// For SQL without parameters whose rows, if it has any, are not needed. The text may hold several
// statements.
void execute(Database& db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db.handle, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string reason = message ? message : "failed";
        // SQLite allocated the message, so it is copied first and then given back to SQLite's own
        // allocator.
        sqlite3_free(message);
        throw StorageError("SQLite: " + reason + " in: " + sql, diskFull(db.handle));
    }
}

// A prepared statement for one use: its parameters bound in order, reset when it goes.
class Query {
  public:
    // Prepares the text on its first use on this connection and takes it from the map afterwards.
    // Two live Query objects with the same text on one connection would share one statement and
    // disturb each other, so let the first go before making the second.
    Query(Database& db, const char* sql) : db_(db) {
        auto found = db.statements.find(sql);
        if (found == db.statements.end()) {
            sqlite3_stmt* prepared = nullptr;
            // The flag tells SQLite that the statement will be kept for long. Only the first
            // statement of the text is compiled.
            if (sqlite3_prepare_v3(db.handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared,
                                   nullptr) != SQLITE_OK)
                fail(db.handle, "cannot prepare");
            found = db.statements.emplace(sql, prepared).first;
        }
        statement_ = found->second;
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query() {
        // Ends the statement's read and frees its locks even when its rows were not read to the
        // end. Clearing the bindings then drops the pointers to the callers' strings.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    // Positions start at 1, so the calls must follow the order of the question marks. Callers cast
    // an int to int64_t because a plain int would fit this overload and the double one equally
    // well.
    Query& bind(int64_t value) { return check(sqlite3_bind_int64(statement_, ++bound_, value)); }
    Query& bind(double value) { return check(sqlite3_bind_double(statement_, ++bound_, value)); }
    // SQLITE_STATIC means that SQLite does not copy the text: the string must live until the last
    // step. A temporary is good enough only when the same expression also runs the query.
    Query& bind(const std::string& text) {
        return check(
            sqlite3_bind_text(statement_, ++bound_, text.data(), int(text.size()), SQLITE_STATIC));
    }
    // Stores the value as a BLOB and not as text, so no encoding is applied to it. The bytes are
    // not copied here either.
    Query& bindBlob(const std::string& bytes) {
        return check(
            sqlite3_bind_blob64(statement_, ++bound_, bytes.data(), bytes.size(), SQLITE_STATIC));
    }

    // Steps to the next row: false at the end.
    bool next() {
        const int status = sqlite3_step(statement_);
        if (status == SQLITE_ROW)
            return true;
        // Anything but a row or the end throws, a lock that outlasted the busy timeout included.
        if (status != SQLITE_DONE)
            fail(db_.handle, "step");
        return false;
    }
    // One step completes a statement that returns no rows.
    void run() { next(); }
    // Counts for the connection's latest finished write and not for this Query, so read it before
    // another write runs.
    int64_t changes() const { return sqlite3_changes64(db_.handle); }

    // The column readers are valid only after next() returned true, and NULL reads as 0 or as
    // empty text; test isNull first where that matters.
    int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    double real(int column) const { return sqlite3_column_double(statement_, column); }
    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    std::string text(int column) const {
        // Read as a blob, so bytes after a zero byte are kept and recordings can use it too. The
        // size is asked for after the pointer, as SQLite advises. An empty value gives a null
        // pointer.
        const void* bytes = sqlite3_column_blob(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return bytes ? std::string(static_cast<const char*>(bytes), size_t(size)) : std::string();
    }

  private:
    Query& check(int status) {
        if (status != SQLITE_OK)
            fail(db_.handle, "cannot bind");
        return *this;
    }

    Database& db_;
    sqlite3_stmt* statement_ = nullptr;
    int bound_ = 0;
};

// Depends on the same column order as GAME_COLUMNS. The values are copied out, so the row stays
// good after the query steps on or is reset.
GameRow gameFrom(const Query& query) {
    GameRow game;
    game.id = query.integer(0);
    game.name = query.text(1);
    game.round = int(query.integer(2));
    game.progress = int(query.integer(3));
    game.playSeconds = query.real(4);
    game.submittedAt = query.integer(5);
    game.recordingSha256 = query.text(6);
    game.programVersion = query.text(7);
    game.removed = query.integer(8) != 0;
    if (!query.isNull(9))
        game.dailyDate = query.text(9);
    return game;
}

// A write transaction that rolls back unless committed.
class WriteTransaction {
  public:
    // Taking the write lock at once means that what is read inside the transaction cannot be
    // changed by another writer before it is acted on.
    explicit WriteTransaction(Database& db) : db_(db) { execute(db, "BEGIN IMMEDIATE"); }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    ~WriteTransaction() {
        // The result is ignored because a destructor must not throw, and after some errors SQLite
        // has already rolled back by itself.
        if (open_)
            sqlite3_exec(db_.handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        execute(db_, "COMMIT");
        // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
        open_ = false;
    }

  private:
    Database& db_;
    bool open_ = true;
};

// The pools' factory, also used for backups. It creates the file when there is none, so a caller
// that needs an existing database must check first.
std::unique_ptr<Database> connect(const std::string& path) {
    auto db = std::make_unique<Database>();
    // NOMUTEX leaves out SQLite's own locking per connection, so only one thread at a time may use
    // it; the pools see to that by lending.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db->handle, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still gives a handle, which holds the reason; the Database
        // destructor closes it.
        const std::string reason = db->handle ? sqlite3_errmsg(db->handle) : "out of memory";
        throw StorageError("SQLite: cannot open " + path + ": " + reason);
    }
    sqlite3_busy_timeout(db->handle, busyTimeoutMs);
    // FULL: a commit in WAL mode is on the disk before the submission is answered.
    execute(*db, "PRAGMA journal_mode = WAL");
    execute(*db, "PRAGMA synchronous = FULL");
    // SQLite keeps this setting per connection and not in the file, so each connection has to turn
    // it on.
    execute(*db, "PRAGMA foreign_keys = ON");
    return db;
}

// With 4096-byte pages this is 1 MiB for each step.
constexpr int backupPagesPerStep = 256;
// The wait before a step that met a lock is tried again.
constexpr int backupPauseMs = 10;

// The write lock makes servers on the same file take turns, and the version is read only under it.
// Schema changes roll back in SQLite too, so a failure leaves no half-applied migration.
void migrate(Database& db) {
    WriteTransaction transaction(db);
    execute(db, migrationsTableSql);
    int version = 0;
    {
        // The block ends this query before the migrations run, because a SELECT still open can
        // keep SQLite from dropping a table.
        Query query(db, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        if (query.next())
            version = int(query.integer(0));
    }
    if (version > latestSchemaVersion())
        throw StorageError("the database's schema is at version " + std::to_string(version) +
                           ", newer than this server's " + std::to_string(latestSchemaVersion()));
    for (const Migration& migration : migrations(SqlDialect::Sqlite)) {
        // At version 2, migrations 1 and 2 are passed over and 3 and later are applied.
        if (migration.version <= version)
            continue;
        for (const std::string& statement : migration.statements)
            execute(db, statement);
        // The unnamed Query lives until the semicolon, so each pass resets the shared statement
        // before the next one binds it.
        Query(db,
              "INSERT INTO schema_migrations (version, description, applied_at) "
              "VALUES (?, ?, " NOW ")")
            .bind(int64_t(migration.version))
            .bind(migration.description)
            .run();
    }
    transaction.commit();
}

// Writing methods borrow the single connection of writer_, reading ones a connection of readers_.
// Those that read before they write, or write several rows that belong together, open a
// WriteTransaction; a single statement commits by itself. Locals are destroyed in reverse order,
// so a Query made after the transaction is reset before the rollback, and the connection goes back
// to its pool last.
class SqliteStorage final : public Storage {
  public:
    SqliteStorage(const std::string& path, int connections)
        : readers_([path] { return connect(path); }, size_t(connections)),
          writer_([path] { return connect(path); }, 1) {
        // Migrates before the constructor returns, so no method can meet an old schema.
        auto db = writer_.lend();
        migrate(*db);
    }

    void createSession(const std::string& id, int64_t ticket,
                       const std::optional<std::string>& dailyDate) override {
        auto db = writer_.lend();
        Query(*db, "INSERT INTO sessions (id, started_at, ticket, daily_date) VALUES (?, " NOW
                   ", ?, NULLIF(?, ''))")
            .bind(id)
            .bind(ticket)
            .bind(dailyDate.value_or(""))
            .run();
    }

    int64_t clockNow() override {
        auto db = readers_.lend();
        Query query(*db, "SELECT " NOW);
        query.next();
        return query.integer(0);
    }

    // Reads and then changes the session under the write lock, so two calls cannot both end it.
    // The early returns roll back, with nothing written.
    EndStatus endSession(const std::string& id, int64_t lifetimeMs) override {
        auto db = writer_.lend();
        WriteTransaction transaction(*db);
        {
            Query found(*db, "SELECT ended_at IS NOT NULL, started_at < " NOW
                             " - ? FROM sessions WHERE id = ?");
            found.bind(lifetimeMs).bind(id);
            if (!found.next())
                return EndStatus::Unknown;
            if (found.integer(0))
                return EndStatus::AlreadyEnded;
            if (found.integer(1))
                return EndStatus::Expired;
        }
        // Needs no further condition, since the checks above still hold under the lock.
        Query(*db, "UPDATE sessions SET ended_at = " NOW " WHERE id = ?").bind(id).run();
        transaction.commit();
        return EndStatus::Ended;
    }

    std::optional<SessionRow> findSession(const std::string& id) override {
        auto db = readers_.lend();
        Query query(*db, "SELECT started_at, ended_at, used_at IS NOT NULL, " NOW
                         ", ticket, daily_date FROM sessions WHERE id = ?");
        query.bind(id);
        if (!query.next())
            return std::nullopt;
        // The fields are filled by position; the nullopt ones stay so unless their columns hold a
        // value.
        SessionRow row{id,           query.integer(0), std::nullopt,    query.integer(2) != 0,
                       std::nullopt, std::nullopt,     query.integer(3)};
        if (!query.isNull(1))
            row.endedAt = query.integer(1);
        if (!query.isNull(4))
            row.ticket = query.integer(4);
        if (!query.isNull(5))
            row.dailyDate = query.text(5);
        return row;
    }

    int64_t pruneSessions(int64_t olderThanMs) override {
        auto db = writer_.lend();
        Query query(*db, "DELETE FROM sessions WHERE started_at < " NOW " - ?");
        // changes() must follow at once, before any other write on this connection.
        query.bind(olderThanMs).run();
        return query.changes();
    }

    // Every step shares one transaction, so a refusal or an exception at any point leaves the
    // session unspent and the counts unchanged. The write lock is held from the start, so no other
    // writer can add the same game between the lookups and the insert.
    AddResult addGame(const NewGame& game) override {
        auto db = writer_.lend();
        WriteTransaction transaction(*db);
        // A known recording or play is reported before the session is marked, and games removed
        // from the board are found as well.
        if (std::optional<GameRow> existing = gameByRecording(*db, game.recordingSha256))
            return {AddStatus::Duplicate, *existing};
        if (std::optional<GameRow> existing = gameByPlay(*db, game.gameDigest))
            return {AddStatus::Duplicate, *existing};
        Query use(*db, "UPDATE sessions SET used_at = " NOW
                       " WHERE id = ? AND used_at IS NULL AND ended_at IS NOT NULL");
        use.bind(game.sessionId).run();
        // Zero rows means that the session is unknown, has not ended or was already used.
        if (use.changes() != 1)
            return {AddStatus::SessionTaken, {}};
        // Must precede the game that refers to it. IGNORE keeps a recording already stored under
        // the same hash.
        Query(*db, "INSERT OR IGNORE INTO recordings (sha256, size, bytes) VALUES (?, ?, ?)")
            .bind(game.recordingSha256)
            .bind(int64_t(game.recording->size()))
            .bindBlob(*game.recording)
            .run();
        Query insert(*db,
                     "INSERT INTO games (recording_sha256, name, round, progress, play_seconds, "
                     "program_version, game_digest, daily_date, submitted_at) VALUES (?, ?, ?, "
                     "?, ?, ?, NULLIF(?, ''), NULLIF(?, ''), " NOW ") RETURNING " GAME_COLUMNS);
        insert.bind(game.recordingSha256)
            .bind(game.name)
            .bind(int64_t(game.round))
            .bind(int64_t(game.progress))
            .bind(game.playSeconds)
            .bind(game.programVersion)
            .bind(game.gameDigest)
            .bind(game.dailyDate);
        // The first step does the insert and brings back the new row, with the id and time that
        // the database gave it.
        if (!insert.next())
            throw StorageError("SQLite: the new game's row did not come back");
        const GameRow added = gameFrom(insert);
        // Steps past the returned row to the end: COMMIT fails while a writing statement is still
        // unfinished. The row was copied before, since this step invalidates its columns.
        insert.next();
        // Keeps the stored counts in step with the games, within the same commit.
        Query(*db, boardSql::countRound).bind(int64_t(game.round)).run();
        Query(*db, boardSql::countProgress)
            .bind(int64_t(game.round))
            .bind(int64_t(game.progress))
            .run();
        transaction.commit();
        return {AddStatus::Added, added};
    }

    // The insert has no effect when the name already exists, so the value read back is the first
    // one ever stored, and fresh only when this call stored it.
    std::string keptSecret(const std::string& name, const std::string& fresh) override {
        auto db = writer_.lend();
        Query(*db, "INSERT OR IGNORE INTO server_secrets (name, value) VALUES (?, ?)")
            .bind(name)
            .bind(fresh)
            .run();
        Query kept(*db, "SELECT value FROM server_secrets WHERE name = ?");
        kept.bind(name);
        if (!kept.next())
            throw StorageError("SQLite: the kept secret did not come back");
        return kept.text(0);
    }

    std::optional<GameRow> findGameByRecording(const std::string& sha256) override {
        auto db = readers_.lend();
        return gameByRecording(*db, sha256);
    }

    std::optional<GameRow> findGameByPlay(const std::string& gameDigest) override {
        auto db = readers_.lend();
        return gameByPlay(*db, gameDigest);
    }

    std::optional<GameRow> findGame(int64_t id) override {
        auto db = readers_.lend();
        Query query(*db, "SELECT " GAME_COLUMNS " FROM games WHERE id = ? AND removed_at IS NULL");
        query.bind(id);
        if (!query.next())
            return std::nullopt;
        return gameFrom(query);
    }

    // Gives nothing for an unknown game and for a removed one, although the removed game's bytes
    // are still stored.
    std::optional<std::string> recordingOf(int64_t gameId) override {
        auto db = readers_.lend();
        Query query(*db,
                    "SELECT r.bytes FROM games g JOIN recordings r ON r.sha256 = "
                    "g.recording_sha256 WHERE g.id = ? AND g.removed_at IS NULL");
        query.bind(gameId);
        if (!query.next())
            return std::nullopt;
        return query.text(0);
    }

    std::vector<GameRow> board(Period period, int limit) override {
        auto db = readers_.lend();
        std::vector<GameRow> games;
        if (period == Period::All) {
            Query query(*db, "SELECT " GAME_COLUMNS
                             " FROM games WHERE removed_at IS NULL" BOARD_ORDER " LIMIT ?");
            query.bind(int64_t(limit));
            while (query.next())
                games.push_back(gameFrom(query));
            return games;
        }
        // Converted to a window that ends at the database's present time; a game exactly as old as
        // the span is included.
        const int64_t span = spanOf(period).spanMs;
        Query query(*db, "SELECT " GAME_COLUMNS
                         " FROM games WHERE removed_at IS NULL AND submitted_at >= " NOW
                         " - ?" BOARD_ORDER " LIMIT ?");
        query.bind(span).bind(int64_t(limit));
        while (query.next())
            games.push_back(gameFrom(query));
        return games;
    }

    std::vector<GameRow> dailyBoard(const std::string& date, int limit) override {
        auto db = readers_.lend();
        Query query(*db, boardSql::dailyBoard);
        query.bind(date).bind(int64_t(limit));
        std::vector<GameRow> games;
        while (query.next())
            games.push_back(gameFrom(query));
        return games;
    }

    int64_t rankOf(const GameRow& game) override {
        auto db = readers_.lend();
        Query query(*db, boardSql::rankOf);
        // The one row with the rank is read below, so the query must be stepped first.
        bindPlace(query, game).next();
        return query.integer(0);
    }

    std::vector<GameRow> near(const GameRow& game, bool belowIt, int limit) override {
        auto db = readers_.lend();
        Query query(*db, belowIt ? boardSql::below : boardSql::above);
        // The limit is the sixth parameter, after the five that bindPlace sets.
        bindPlace(query, game).bind(int64_t(limit));
        std::vector<GameRow> games;
        while (query.next())
            games.push_back(gameFrom(query));
        return games;
    }

    // Hides the game and lowers its counts in one commit. The row remains, so a later submission
    // of the same game is still a duplicate.
    bool removeGame(int64_t id) override {
        auto db = writer_.lend();
        WriteTransaction transaction(*db);
        Query query(*db, "UPDATE games SET removed_at = " NOW
                         " WHERE id = ? AND removed_at IS NULL RETURNING round, progress");
        if (!query.bind(id).next())
            return false;
        // Both values are copied before the next step, which makes the columns unreadable.
        const int64_t round = query.integer(0);
        const int64_t progress = query.integer(1);
        // Finishes the UPDATE, as addGame finishes its insert, so that the commit can go through.
        query.next();
        Query(*db, boardSql::uncountRound).bind(round).run();
        Query(*db, boardSql::uncountProgress).bind(round).bind(progress).run();
        transaction.commit();
        return true;
    }

    int schemaVersion() override {
        auto db = readers_.lend();
        Query query(*db, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        query.next();
        return int(query.integer(0));
    }

    std::vector<std::string> integrityProblems() override {
        auto db = readers_.lend();
        std::vector<std::string> problems;
        {
            // SQLite answers with the single row "ok" when it finds nothing, otherwise with a row
            // for each problem.
            Query query(*db, "PRAGMA integrity_check");
            while (query.next()) {
                if (query.text(0) != "ok")
                    problems.push_back("integrity: " + query.text(0));
            }
        }
        {
            // Each row names, in its first column, the table whose row lacks the one it refers to.
            Query query(*db, "PRAGMA foreign_key_check");
            while (query.next())
                problems.push_back("a row of " + query.text(0) + " refers to nothing");
        }
        {
            // Steps row by row, so one recording at a time is held in memory.
            Query query(*db, "SELECT sha256, size, bytes FROM recordings");
            while (query.next()) {
                const std::string bytes = query.text(2);
                if (sha256Hex(bytes) != query.text(0) || int64_t(bytes.size()) != query.integer(1))
                    problems.push_back("recording " + query.text(0) + " is not its bytes");
            }
        }
        {
            Query query(*db,
                        "SELECT COUNT(*) FROM sessions WHERE used_at IS NOT NULL AND ended_at IS "
                        "NULL");
            if (query.next() && query.integer(0) > 0)
                problems.push_back(std::to_string(query.integer(0)) +
                                   " sessions used before their end");
        }
        for (const char* sql : {boardSql::progressCountsAstray, boardSql::roundCountsAstray}) {
            Query query(*db, sql);
            if (query.next() && query.integer(0) > 0)
                problems.push_back("the board's counts differ from its games in " +
                                   std::to_string(query.integer(0)) + " places");
        }
        return problems;
    }

  private:
    // Binds the five values that rankOf, below and above all begin with, and returns the query so
    // that a caller can bind more or step it.
    static Query& bindPlace(Query& query, const GameRow& game) {
        return query.bind(int64_t(game.round))
            .bind(int64_t(game.progress))
            .bind(game.playSeconds)
            .bind(game.submittedAt)
            .bind(game.id);
    }
    // Takes the connection as an argument, so that addGame can look inside its own transaction and
    // findGameByPlay on a reader.
    static std::optional<GameRow> gameByPlay(Database& db, const std::string& gameDigest) {
        if (gameDigest.empty())
            return std::nullopt;
        Query query(db, "SELECT " GAME_COLUMNS " FROM games WHERE game_digest = ?");
        query.bind(gameDigest);
        if (!query.next())
            return std::nullopt;
        return gameFrom(query);
    }

    // Does not filter on removed_at, which is what lets addGame recognise a removed game.
    static std::optional<GameRow> gameByRecording(Database& db, const std::string& sha256) {
        Query query(db, "SELECT " GAME_COLUMNS " FROM games WHERE recording_sha256 = ?");
        query.bind(sha256);
        if (!query.next())
            return std::nullopt;
        return gameFrom(query);
    }

    // Readers go on beside the writer, as WAL mode lets them; writers queue here for the one
    // connection that writes, rather than sleep in SQLite's busy handler holding a reader's.
    ConnectionPool<Database> readers_;
    // Its size of 1 is what makes writers queue: a method that holds this connection must not ask
    // for it again.
    ConnectionPool<Database> writer_;
};

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& path, int connections) {
    return std::make_unique<SqliteStorage>(path, connections);
}

// Copies through SQLite's backup interface and not as a plain file, because in WAL mode recent
// commits may still be in the separate log. It opens two connections of its own and uses no pool.
void backupSqlite(const std::string& from, const std::string& to) {
    // connect would otherwise create an empty database here and back that up.
    if (!std::filesystem::exists(from))
        throw StorageError("SQLite: no database at " + from);
    std::unique_ptr<Database> source = connect(from);
    std::unique_ptr<Database> copy = connect(to);
    // The destination comes first, and errors are kept on its handle, so the messages below are
    // read from copy.
    sqlite3_backup* backup = sqlite3_backup_init(copy->handle, "main", source->handle, "main");
    if (!backup)
        fail(copy->handle, "cannot back up to " + to);
    // A few pages at a time, so that the servers' writes go on between the steps.
    int status = SQLITE_OK;
    // OK means that pages remain, DONE ends the loop, and a lock is tried again without limit. A
    // write by another connection between the steps can make SQLite start the copy over.
    while ((status = sqlite3_backup_step(backup, backupPagesPerStep)) == SQLITE_OK ||
           status == SQLITE_BUSY || status == SQLITE_LOCKED) {
        // Pauses only after a lock; a step that made progress is followed at once by the next.
        if (status != SQLITE_OK)
            sqlite3_sleep(backupPauseMs);
    }
    // Runs on failure too, because it frees the backup, which must happen before the connections
    // close. It also leaves the error on the destination's handle for fail to read.
    sqlite3_backup_finish(backup);
    if (status != SQLITE_DONE)
        fail(copy->handle, "the backup to " + to + " failed");
}
