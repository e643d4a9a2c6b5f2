// crash_test.cpp -- the server killed with SIGKILL in the middle of 200 concurrent submissions:
// after a restart every game it acknowledged with 201 is on the board and the database checks
// clean, on SQLite and on PostgreSQL
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/server/server_support.h"

namespace {

using nlohmann::json;

// Kills a server with SIGKILL while 200 threads submit games to it, then starts another on the
// same database and asks for each game that had been answered with 201. The boolean parameter
// picks PostgreSQL when true and SQLite when false. Recordings and sessions are made before the
// threads start, each thread then reads its own pair, and the acknowledged list they share is
// guarded by a mutex. Games without a 201 are not looked up, as either outcome is allowed for
// them.
class Crash : public testing::TestWithParam<bool> {};

TEST_P(Crash, EveryAcknowledgedGameOutlivesAKill) {
    // Declared before the server so that it is destroyed after it, and the database outlives the
    // process using it. It stays null on SQLite.
    std::unique_ptr<ScratchPostgres> postgres;
    std::string database;
    if (GetParam()) {
        postgres = std::make_unique<ScratchPostgres>();
        database = postgres->newDatabase("board");
    } else {
        database =
            scratchFolder(std::string("crash-") + (GetParam() ? "pg" : "sqlite")) + "/board.sqlite";
    }
    const std::vector<std::string> arguments = {"--database", database, "--site", dataFolder(),
                                                "--games-per-minute", "100000",
                                                "--sessions-per-minute", "100000", "--queue", "400",
                                                // Every client of the test is one address.
                                                "--connections-per-client", "400"};
    auto server = std::make_unique<ServerProcess>(arguments);

    constexpr int submissions = 200;
    std::vector<std::string> recordings, sessions;
    for (int at = 0; at < submissions; ++at) {
        recordings.push_back(shortGame(1000 + at));
        const ReplayVerdict verdict = verdictOf(recordings.back());
        sessions.push_back(sessionLasting(
            *server, database, verdict.lastClock - verdict.firstClock + 0.5, recordings.back()));
    }

    std::mutex mutex;
    std::vector<json> acknowledged;
    std::atomic<int> started = 0, answered = 0;
    std::vector<std::thread> clients;
    for (int at = 0; at < submissions; ++at) {
        clients.emplace_back([&, at] {
            httplib::Client client = server->client();
            ++started;
            const httplib::Result answer = submit(client, sessions[size_t(at)],
                                                  "C" + std::to_string(at), recordings[size_t(at)]);
            if (answer && answer->status == 201) {
                std::lock_guard lock(mutex);
                acknowledged.push_back(json::parse(answer->body));
            }
            // Counted after the entry is stored and whatever the outcome, so the wait below also
            // ends when submissions fail.
            ++answered;
        });
    }
    // Killed once a fifth is answered, with the rest on their way or in the replays.
    while (answered < submissions / 5)
        std::this_thread::yield();
    // Reached after at least 40 answers, 200 / 5. The threads may still be using the server
    // object, so it is replaced only after the joins.
    server->kill();
    for (std::thread& client : clients)
        client.join();
    const size_t count = acknowledged.size();
    ASSERT_GT(count, 0u);
    EXPECT_LT(count, size_t(submissions)) << "the kill came after every answer";

    server = std::make_unique<ServerProcess>(arguments);
    httplib::Client client = server->client();
    size_t found = 0;
    for (const json& entry : acknowledged) {
        const httplib::Result shown = client.Get(("/api/games/" + entry["id"].dump()).c_str());
        ASSERT_TRUE(shown);
        if (shown->status != 200) {
            // The loop carries on after a loss, so that the output names each lost game.
            ADD_FAILURE() << "game " << entry["id"] << " was acknowledged and is lost";
            continue;
        }
        const json after = json::parse(shown->body);
        EXPECT_EQ(after["name"], entry["name"]);
        EXPECT_EQ(after["sha256"], entry["sha256"]);
        ++found;
    }
    EXPECT_EQ(found, count);
    std::printf("acknowledged %zu of %d submissions before the kill; %zu found after the restart\n",
                count, submissions, found);
    RecordProperty("Acknowledged", int(count));
    RecordProperty("FoundAfterRestart", int(found));
    EXPECT_EQ(server->stop(), 0);

    // Run after the stop, so that the server is no longer writing to the database.
    const CommandRun check = runServerCommand({"--database", database, "--check"});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output, "clean\n");
}

// The leftovers test picks out one of these by its full name,
// Databases/Crash.EveryAcknowledgedGameOutlivesAKill/Postgres, so a change to the prefix or to the
// suffixes must be made there too.
INSTANTIATE_TEST_SUITE_P(Databases, Crash, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Postgres" : "Sqlite";
                         });

}  // namespace
