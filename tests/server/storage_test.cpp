// storage_test.cpp -- the storage interface on a SQLite file and on a real PostgreSQL server:
// sessions, games stored with their recordings, the board's order and periods, removal,
// migrations, and writers that race
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "server/digest.h"
#include "server/migrations.h"
#include "server/storage.h"
#include "tests/server/server_support.h"

namespace {

using namespace std::string_literals;

// Runs one set of tests twice over the storage interface, on a SQLite file and on a scratch
// PostgreSQL database, with the test parameter choosing which. The fixture opens a storage on a
// database of the test's own, and its helpers store games as the interface demands: a session is
// created, then ended, then spent on a game. Results are read back through the same interface.
// Plain SQL goes round it where a test needs a state it cannot reach by calls, such as a session
// begun hours ago or counts that are wrong. The last tests open a second storage on the same
// database, as another server would.
enum class Kind { Sqlite, Postgres };

class StorageTest : public testing::TestWithParam<Kind> {
  protected:
    // Runs before each test, so no test sees another's games. A PostgreSQL test gets a scratch
    // server for itself, held by the fixture until the test is over, while a SQLite test gets a
    // file in a scratch folder.
    void SetUp() override {
        if (GetParam() == Kind::Postgres) {
            postgres = std::make_unique<ScratchPostgres>();
            database = postgres->newDatabase("board");
        } else {
            // gtest's name for a parameterized test ends in a slash and the parameter's name, so
            // the folder differs from test to test.
            database =
                scratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "/board.sqlite";
        }
        storage = openStorage(database, 8);
    }

    // A game of `round` and `progress` stored through a fresh ended session.
    // A game of `round` and `progress` stored through a fresh ended session, on the flight of
    // `dailyDate` when one is given.
    GameRow add(const std::string& name, int round, int progress, double playSeconds,
                const std::string& recording, const std::string& dailyDate = {}) {
        // A session takes one game, so each call needs one of its own; a shared one would give
        // SessionTaken on the second add.
        const std::string session = endedSession();
        // The game holds the recording's address and not its bytes, so the caller's string has to
        // live until addGame returns.
        const NewGame game{session,
                           name,
                           round,
                           progress,
                           playSeconds,
                           "skyward 1.0.0",
                           sha256Hex(recording),
                           &recording,
                           {},
                           dailyDate};
        const AddResult added = storage->addGame(game);
        // An ASSERT cannot stand in a function that returns a value, so a failed add is reported
        // here under the game's name and the test goes on.
        EXPECT_EQ(added.status, AddStatus::Added) << name;
        return added.game;
    }

    // The session is ended right after it starts, far inside the limit of 3600000 ms, which is one
    // hour. Writers in the race below call this from several threads.
    std::string endedSession() {
        const std::string id = randomHex(16);
        storage->createSession(id, 0);
        EXPECT_EQ(storage->endSession(id, 3600000), EndStatus::Ended);
        return id;
    }

    // Names in board order, best first. The default limit of 100 is above the 40 games that the
    // largest test stores, so it cuts nothing off.
    std::vector<std::string> boardNames(Period period, int limit = 100) {
        std::vector<std::string> names;
        for (const GameRow& game : storage->board(period, limit))
            names.push_back(game.name);
        return names;
    }

    // Members are destroyed in reverse order, so the storage closes its database before the
    // scratch server goes. Keep storage declared after postgres.
    std::unique_ptr<ScratchPostgres> postgres;
    std::string database;
    std::unique_ptr<Storage> storage;
};

TEST_P(StorageTest, SessionsStartEndOnceAndExpire) {
    const std::string id = randomHex(16);
    // An id that was not created is told apart from one that has ended: Unknown here, AlreadyEnded
    // below.
    EXPECT_EQ(storage->findSession(id), std::nullopt);
    EXPECT_EQ(storage->endSession(id, 3600000), EndStatus::Unknown);
    // 8639999 is the last hundredth of a day, 24 * 3600 * 100 - 1, so the largest ticket has to
    // come back whole.
    storage->createSession(id, 8639999);
    std::optional<SessionRow> started = storage->findSession(id);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->ticket, 8639999);
    EXPECT_FALSE(started->endedAt);
    EXPECT_FALSE(started->used);
    // Both times come from the row that the storage returns, and they may fall in the same
    // millisecond, hence not strictly greater.
    EXPECT_GE(started->now, started->startedAt);
    EXPECT_EQ(storage->endSession(id, 3600000), EndStatus::Ended);
    EXPECT_EQ(storage->endSession(id, 3600000), EndStatus::AlreadyEnded);
    const std::optional<SessionRow> ended = storage->findSession(id);
    // Stops the test here if the row or its end is absent, since the next line reads through both.
    ASSERT_TRUE(ended && ended->endedAt);
    EXPECT_GE(*ended->endedAt, ended->startedAt);

    const std::string old = randomHex(16);
    storage->createSession(old, 0);
    // Moves the start two hours back, past the one-hour limit used below, in place of waiting.
    executeSql(database,
               "UPDATE sessions SET started_at = started_at - 7200000 WHERE id = '" + old + "'");
    EXPECT_EQ(storage->endSession(old, 3600000), EndStatus::Expired);
    // One row goes: the session begun two hours ago. The first session began a moment ago and has
    // to survive the same call, as the last line checks.
    EXPECT_EQ(storage->pruneSessions(3600000), 1);
    EXPECT_EQ(storage->findSession(old), std::nullopt);
    EXPECT_TRUE(storage->findSession(id));
}

TEST_P(StorageTest, AGameUsesItsSessionAndKeepsItsRecordingOnce) {
    // The s suffix takes the literal's full length. Without it the string would end at the zero
    // byte, and the test would no longer show that recordings are stored as raw bytes.
    const std::string recording = "recording bytes\0with a zero and \xff high bytes"s;
    const GameRow game = add("Ada", 2, 40, 61.5, recording);
    EXPECT_GT(game.id, 0);
    EXPECT_EQ(game.name, "Ada");
    EXPECT_EQ(game.round, 2);
    EXPECT_EQ(game.progress, 40);
    EXPECT_DOUBLE_EQ(game.playSeconds, 61.5);
    EXPECT_EQ(storage->recordingOf(game.id), recording);
    EXPECT_EQ(storage->findGame(game.id)->recordingSha256, sha256Hex(recording));
    EXPECT_EQ(storage->findGameByRecording(sha256Hex(recording))->id, game.id);

    // The same recording through another session is the same game; that session stays free.
    const std::string session = endedSession();
    // The name, round and progress differ from Ada's on purpose: the recording's hash alone has to
    // decide that it is the same game.
    NewGame again{session,    "Bob", 9, 9, 1, "skyward 1.0.0", sha256Hex(recording),
                  &recording, {},    {}};
    const AddResult duplicate = storage->addGame(again);
    EXPECT_EQ(duplicate.status, AddStatus::Duplicate);
    // A duplicate hands back the row stored first, not the values just sent.
    EXPECT_EQ(duplicate.game.id, game.id);
    EXPECT_FALSE(storage->findSession(session)->used);

    // The same game in another file, known by its game digest, is that game too.
    const std::string played = "a game as first sent";
    // Here the ninth field carries a game digest, which names the game whatever bytes its file
    // has.
    const NewGame first{
        endedSession(),     "Eve", 2, 2, 1, "skyward 1.0.0", sha256Hex(played), &played,
        "0123456789abcdef", {}};
    const AddResult firstAdded = storage->addGame(first);
    ASSERT_EQ(firstAdded.status, AddStatus::Added);
    const std::string reencoded = "the same game re-encoded";
    // These bytes hash differently from the first file's, so only the shared game digest can give
    // the game away.
    const NewGame copy{session,
                       "Fay",
                       2,
                       2,
                       1,
                       "skyward 1.0.0",
                       sha256Hex(reencoded),
                       &reencoded,
                       "0123456789abcdef",
                       {}};
    const AddResult copied = storage->addGame(copy);
    EXPECT_EQ(copied.status, AddStatus::Duplicate);
    EXPECT_EQ(copied.game.id, firstAdded.game.id);
    EXPECT_EQ(storage->findGameByPlay("0123456789abcdef")->id, firstAdded.game.id);
    EXPECT_EQ(storage->findGameByPlay("fedcba9876543210"), std::nullopt);
    EXPECT_FALSE(storage->findSession(session)->used);

    // A used session, or one not ended, takes no game.
    const std::string other = "another recording";
    // The session that was turned down twice as a duplicate now takes a game, which proves that
    // neither attempt spent it.
    NewGame reused{session, "Cy", 1, 1, 1, "skyward 1.0.0", sha256Hex(other), &other, {}, {}};
    EXPECT_EQ(storage->addGame(reused).status, AddStatus::Added);
    EXPECT_TRUE(storage->findSession(session)->used);
    const std::string third = "a third recording";
    // The recording is new, so the refusal can come only from the session and not from a
    // duplicate.
    NewGame usedAgain{session, "Di", 1, 1, 1, "skyward 1.0.0", sha256Hex(third), &third, {}, {}};
    EXPECT_EQ(storage->addGame(usedAgain).status, AddStatus::SessionTaken);
    const std::string open = randomHex(16);
    storage->createSession(open, 0);
    // The same game, moved to a session that was created but not ended, has to be refused alike.
    usedAgain.sessionId = open;
    EXPECT_EQ(storage->addGame(usedAgain).status, AddStatus::SessionTaken);
    // Neither refusal may leave anything behind: the recording is unknown after both.
    EXPECT_EQ(storage->findGameByRecording(sha256Hex(third)), std::nullopt);
    EXPECT_TRUE(storage->integrityProblems().empty());
}

TEST_P(StorageTest, TheBoardRanksByRoundProgressPlayTimeThenSubmission) {
    // Added in this order: the submission breaks the last tie.
    add("slow", 3, 50, 90, "a");
    add("fast", 3, 50, 80, "b");
    add("far", 3, 70, 200, "c");
    add("round4", 4, 0, 300, "d");
    add("early", 2, 10, 30, "e");
    add("late", 2, 10, 30, "f");
    // round4 leads with progress 0 because the round counts first. In round 3, far's progress of
    // 70 beats 50 although it took 200 seconds; fast beats slow with 80 seconds against 90. early
    // and late tie on all three, and the one added first stands higher.
    const std::vector<std::string> order = {"round4", "far", "fast", "slow", "early", "late"};
    EXPECT_EQ(boardNames(Period::All), order);
    EXPECT_EQ(boardNames(Period::All, 2),
              std::vector<std::string>(order.begin(), order.begin() + 2));
    const std::vector<GameRow> board = storage->board(Period::All, 100);
    // rankOf has to agree with the position in the list, counted from 1, also for the pair that
    // tie on round, progress and play time.
    for (size_t at = 0; at < board.size(); ++at)
        EXPECT_EQ(storage->rankOf(board[at]), int64_t(at + 1)) << board[at].name;

    // The list was read before the removal, so board[1] still names far after its game is gone.
    // Removing it again, or an id that was not given out, answers false and does not throw.
    EXPECT_TRUE(storage->removeGame(board[1].id));
    EXPECT_FALSE(storage->removeGame(board[1].id));
    EXPECT_FALSE(storage->removeGame(999999));
    EXPECT_EQ(storage->findGame(board[1].id), std::nullopt);
    EXPECT_EQ(storage->recordingOf(board[1].id), std::nullopt);
    // A removed game is hidden from findGame and its recording is no longer handed out, yet its
    // hash still finds it, marked as removed.
    EXPECT_TRUE(storage->findGameByRecording(board[1].recordingSha256)->removed);
    EXPECT_EQ(boardNames(Period::All),
              (std::vector<std::string>{"round4", "fast", "slow", "early", "late"}));
    // board is the list from before the removal: board[2] is fast, third then and second now.
    EXPECT_EQ(storage->rankOf(board[2]), 2);
    EXPECT_TRUE(storage->integrityProblems().empty());
}

// Stores 40 games whose keys overlap: games 0 and 20 share round 1 and progress 0, and their play
// times of 10 and 12 seconds part them. What near and rankOf say is then held against the full
// board.
TEST_P(StorageTest, TheGamesNearOneAreTheBoardsOwnNeighboursAndRanksHoldAfterRemovals) {
    // Ties on every key but the last, and a spread of rounds and progress.
    for (int at = 0; at < 40; ++at)
        add("g" + std::to_string(at), 1 + at % 4, (at * 7) % 5, 10 + at % 3,
            "n" + std::to_string(at));
    std::vector<GameRow> board = storage->board(Period::All, 100);
    ASSERT_EQ(board.size(), 40u);
    const auto ids = [](const std::vector<GameRow>& games) {
        std::vector<int64_t> all;
        for (const GameRow& game : games)
            all.push_back(game.id);
        return all;
    };
    // Both ends are here, where neighbours run out: position 0 has none above, 39 has none below,
    // and 1 and 38 have a single one on that side. Position 17 has five on both sides.
    for (const size_t at : {size_t(0), size_t(1), size_t(17), size_t(38), size_t(39)}) {
        SCOPED_TRACE(at);
        const std::vector<GameRow> below = storage->near(board[at], true, 5);
        const std::vector<GameRow> above = storage->near(board[at], false, 5);
        // The end is cut to the board's size: from 38 it is min(40, 44), which leaves one game,
        // and from 39 the range is empty.
        std::vector<GameRow> expectedBelow(board.begin() + long(at) + 1,
                                           board.begin() + long(std::min(board.size(), at + 6)));
        // Games above are expected nearest first, so the board is walked upward: from 17 that
        // gives 16, 15, 14, 13 and 12.
        std::vector<GameRow> expectedAbove;
        for (size_t up = at; up > 0 && expectedAbove.size() < 5; --up)
            expectedAbove.push_back(board[up - 1]);
        EXPECT_EQ(ids(below), ids(expectedBelow));
        EXPECT_EQ(ids(above), ids(expectedAbove));
    }
    // The kept counts follow removals, ties and all.
    for (const size_t at : {size_t(0), size_t(5), size_t(6), size_t(20)})
        EXPECT_TRUE(storage->removeGame(board[at].id));
    // Read again, since four games are gone and the games below them have moved up; the 36 left
    // have to rank 1 to 36.
    board = storage->board(Period::All, 100);
    for (size_t at = 0; at < board.size(); ++at)
        EXPECT_EQ(storage->rankOf(board[at]), int64_t(at + 1)) << board[at].name;
    EXPECT_TRUE(storage->integrityProblems().empty());

    // Counts that went astray are a problem the check names.
    const char* tampered[] = {"UPDATE board_progress SET games = games + 1 WHERE round = 2",
                              "UPDATE board_rounds SET games = games + 1 WHERE round = 2"};
    // The first change is not undone before the second, so one problem is expected after the first
    // and two after both.
    for (size_t at = 0; at < std::size(tampered); ++at) {
        executeSql(database, tampered[at]);
        const std::vector<std::string> problems = storage->integrityProblems();
        ASSERT_EQ(problems.size(), at + 1) << tampered[at];
        for (const std::string& problem : problems)
            EXPECT_TRUE(problem.starts_with("the board's counts differ from its games")) << problem;
    }
}

TEST_P(StorageTest, PeriodsCountFromTheSubmission) {
    const GameRow now = add("today", 1, 10, 10, "a");
    const GameRow days = add("days ago", 5, 10, 10, "b");
    const GameRow weeks = add("weeks ago", 9, 10, 10, "c");
    // Takes hours and writes milliseconds: 3 days are 72 hours, or 259200000 ms. It changes the
    // stored row and not the GameRow passed in.
    const auto backdate = [&](const GameRow& game, int64_t hours) {
        executeSql(database, "UPDATE games SET submitted_at = submitted_at - " +
                                 std::to_string(hours * 3600000) +
                                 " WHERE id = " + std::to_string(game.id));
    };
    backdate(days, 3 * 24);
    backdate(weeks, 15 * 24);
    // The older a game here, the higher its round, so a game let into too short a period would
    // show up at the top of the list.
    EXPECT_EQ(boardNames(Period::Day), std::vector<std::string>{"today"});
    EXPECT_EQ(boardNames(Period::Week), (std::vector<std::string>{"days ago", "today"}));
    EXPECT_EQ(boardNames(Period::All),
              (std::vector<std::string>{"weeks ago", "days ago", "today"}));
    EXPECT_GT(now.submittedAt, 0);
}

TEST_P(StorageTest, MigrationsBringANewDatabaseToTheLatestAndRefuseANewerOne) {
    EXPECT_EQ(storage->schemaVersion(), latestSchemaVersion());
    // Closes the fixture's storage before the database is opened again, so the next open finds a
    // finished database as a restarted server would.
    storage.reset();
    // A second start leaves it as it is.
    EXPECT_EQ(openStorage(database, 2)->schemaVersion(), latestSchemaVersion());
    // Records a version one above the latest that this program knows, as a later server would have
    // left it.
    executeSql(database,
               "INSERT INTO schema_migrations (version, description, applied_at) "
               "VALUES (" +
                   std::to_string(latestSchemaVersion() + 1) + ", 'from a newer server', 0)");
    // Opening has to throw. If it returns, the failure is added by hand, and an exception of
    // another type is not caught here and fails the test as well.
    try {
        openStorage(database, 2);
        ADD_FAILURE() << "a newer schema was taken";
    } catch (const StorageError& error) {
        EXPECT_NE(std::string(error.what()).find("newer than this server's"), std::string::npos)
            << error.what();
    }
}

// Ada has two games on the day and round 3 beats round 2, so her second stands for her. Cy's and
// Di's are in round 9 and would lead the list if another date, or none, were let in.
TEST_P(StorageTest, ADaysFlightListsEachNamesBestGameOfThatDay) {
    add("Ada", 2, 10, 30, "ada worse", "2027-01-05");
    const GameRow adaBest = add("Ada", 3, 5, 40, "ada best", "2027-01-05");
    const GameRow bob = add("Bob", 2, 50, 20, "bob", "2027-01-05");
    add("Cy", 9, 9, 9, "cy another day", "2027-01-04");
    add("Di", 9, 9, 9, "di no flight");
    const std::vector<GameRow> day = storage->dailyBoard("2027-01-05", 10);
    ASSERT_EQ(day.size(), 2u);
    EXPECT_EQ(day[0].id, adaBest.id);
    EXPECT_EQ(day[0].dailyDate, "2027-01-05");
    EXPECT_EQ(day[1].id, bob.id);
    // The limit counts the names listed and not the games stored.
    EXPECT_EQ(storage->dailyBoard("2027-01-05", 1).size(), 1u);
    EXPECT_EQ(storage->dailyBoard("2027-01-06", 10).size(), 0u);
    EXPECT_EQ(storage->findGame(bob.id)->dailyDate, "2027-01-05");
    // This bound, in milliseconds since 1970, falls in November 2023; a clock kept in seconds
    // would be about a thousand times too small.
    EXPECT_GT(storage->clockNow(), int64_t(1'700'000'000'000));
}

// keptSecret stores the value offered if the name has none, and otherwise returns the one already
// kept. Callers have to use what it returns, which may not be what they passed.
TEST_P(StorageTest, TheFirstSecretKeptIsEveryStoragesOnTheDatabase) {
    std::unique_ptr<Storage> second = openStorage(database, 2);
    EXPECT_EQ(storage->keptSecret("ticket", "first"), "first");
    EXPECT_EQ(second->keptSecret("ticket", "second"), "first");
    EXPECT_EQ(storage->keptSecret("ticket", "third"), "first");
    // Each name keeps its own.
    EXPECT_EQ(second->keptSecret("other", "second"), "second");
    EXPECT_EQ(storage->keptSecret("other", "third"), "second");
}

TEST_P(StorageTest, RacingWritersStoreEachGameOnceAndUseEachSessionOnce) {
    // Two storages on one database, as two servers have, each with threads of its own.
    std::unique_ptr<Storage> second = openStorage(database, 8);
    // Writers 0 and 1 both use this session, one through each storage, so the contest for it
    // crosses from one to the other.
    const std::string shared = endedSession();
    std::vector<std::string> recordings;
    // Writers at and at + 20 send the same bytes. Both numbers are even or both odd, so such a
    // pair meets in one storage, on two threads.
    for (int at = 0; at < 40; ++at)
        recordings.push_back("recording " + std::to_string(at % 20));
    std::atomic<int> added = 0, duplicates = 0, taken = 0;
    std::vector<std::thread> writers;
    for (int at = 0; at < 40; ++at) {
        // at is copied because the loop moves on while the thread runs. The rest is taken by
        // reference and outlives the threads, which are joined below.
        writers.emplace_back([&, at] {
            Storage& store = at % 2 ? *second : *storage;
            const std::string session = at == 0 || at == 1 ? shared : endedSession();
            const std::string& recording = recordings[size_t(at)];
            const NewGame game{session,         "w" + std::to_string(at), 1,          at, 1.0,
                               "skyward 1.0.0", sha256Hex(recording),     &recording, {}, {}};
            switch (store.addGame(game).status) {
                case AddStatus::Added:
                    ++added;
                    break;
                case AddStatus::Duplicate:
                    ++duplicates;
                    break;
                case AddStatus::SessionTaken:
                    ++taken;
                    break;
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    // 20 recordings, each twice; the first two writers share one session, but whichever of
    // them loses it, its recording still comes with its second writer.
    EXPECT_EQ(added, 20);
    EXPECT_EQ(added + duplicates + taken, 40);
    // Writers 0 and 1 alone can lose a session. The count is 0 when the loser's recording was
    // already stored by its twin, since it then counts as a duplicate.
    EXPECT_LE(taken, 1);
    // The board has to agree with the writers' own tally, and the second storage has to see the
    // same games as the first.
    EXPECT_EQ(int(storage->board(Period::All, 100).size()), added.load());
    EXPECT_EQ(second->board(Period::All, 100).size(), storage->board(Period::All, 100).size());
    EXPECT_TRUE(storage->integrityProblems().empty());
}

// Makes two of each test above, and the function names them, so a single database can be picked
// with a filter on Sqlite or Postgres.
INSTANTIATE_TEST_SUITE_P(Databases, StorageTest, testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
