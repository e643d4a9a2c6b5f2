// cluster_test.cpp -- two server processes on one PostgreSQL database serve one board: games
// submitted to both at once, sessions taken by the other, the same game sent to both
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "server/digest.h"
#include "tests/server/server_support.h"

namespace {

using nlohmann::json;

// Starts two server processes on one PostgreSQL database and checks that they behave as one board.
// Recordings and sessions are prepared first, in order, then one thread per submission sends them
// together, and the boards are read and compared only after the joins. boardOf fetches a board as
// JSON; without an answer it returns null, whose size of 0 fails the count below. The limit of 100
// leaves room for the 41 games expected.
json boardOf(const ServerProcess& server) {
    httplib::Client client = server.client();
    const httplib::Result answer = client.Get("/api/board?period=all&limit=100");
    EXPECT_TRUE(answer && answer->status == 200);
    return answer ? json::parse(answer->body)["entries"] : json();
}

TEST(Cluster, TwoServersOnOnePostgresServeOneBoard) {
    ScratchPostgres postgres;
    const std::string database = postgres.newDatabase("board");
    const std::vector<std::string> arguments = {"--database",
                                                database,
                                                "--site",
                                                dataFolder(),
                                                "--games-per-minute",
                                                "100000",
                                                "--sessions-per-minute",
                                                "100000"};
    ServerProcess first(arguments);
    ServerProcess second(arguments);
    const ServerProcess* servers[] = {&first, &second};

    constexpr int games = 40;
    std::vector<std::string> recordings, sessions;
    for (int at = 0; at < games; ++at) {
        recordings.push_back(shortGame(200 + at));
        const ReplayVerdict verdict = verdictOf(recordings.back());
        // Each session is made on one server and its game sent to the other.
        sessions.push_back(sessionLasting(*servers[at % 2], database,
                                          verdict.lastClock - verdict.firstClock + 0.5,
                                          recordings.back()));
    }
    // One more game, sent to both at once with sessions of each.
    const std::string shared = shortGame(299);
    const ReplayVerdict sharedVerdict = verdictOf(shared);
    const double sharedWall = sharedVerdict.lastClock - sharedVerdict.firstClock + 0.5;
    const std::string sharedSessions[] = {sessionLasting(first, database, sharedWall, shared),
                                          sessionLasting(second, database, sharedWall, shared)};

    std::atomic<int> added = 0, sharedAdded = 0, sharedSame = 0;
    std::vector<std::thread> clients;
    // Game 0 has its session from first and goes to second, game 1 the other way round. The index
    // is captured by value because the loop changes it; the rest is by reference, which holds
    // since the threads are joined before those variables go.
    for (int at = 0; at < games; ++at) {
        clients.emplace_back([&, at] {
            httplib::Client client = servers[(at + 1) % 2]->client();
            const httplib::Result answer = submit(client, sessions[size_t(at)],
                                                  "G" + std::to_string(at), recordings[size_t(at)]);
            EXPECT_TRUE(answer && answer->status == 201) << (answer ? answer->body : "none");
            // Adds 1 or 0; the counter is atomic because the client threads update it together.
            added += answer && answer->status == 201;
        });
    }
    for (int at = 0; at < 2; ++at) {
        clients.emplace_back([&, at] {
            httplib::Client client = servers[at]->client();
            const httplib::Result answer = submit(client, sharedSessions[at], "Shared", shared);
            // A failed ASSERT leaves only this lambda, so the two sums below then fall short as
            // well.
            ASSERT_TRUE(answer);
            sharedAdded += answer->status == 201;
            sharedSame += answer->status == 200;
        });
    }
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(added, games);
    // Either request may be the one that gets 201, the other getting 200, so the sums are checked
    // and not the order.
    EXPECT_EQ(sharedAdded, 1);
    EXPECT_EQ(sharedSame, 1);

    const json one = boardOf(first);
    EXPECT_EQ(one.size(), size_t(games + 1));
    // Equality covers the order of the entries as well as their fields.
    EXPECT_EQ(one, boardOf(second));
    std::set<int64_t> ids;
    for (const json& entry : one)
        ids.insert(entry["id"].get<int64_t>());
    // A set drops repeats, so equal sizes mean that no id was given twice.
    EXPECT_EQ(ids.size(), one.size());
    // A game's recording is in the shared database, for either server to give.
    httplib::Client client = second.client();
    const httplib::Result file =
        client.Get(("/api/games/" + one[0]["id"].dump() + "/recording").c_str());
    ASSERT_TRUE(file && file->status == 200);
    EXPECT_EQ(sha256Hex(file->body), one[0]["sha256"]);
    EXPECT_EQ(first.stop(), 0);
    EXPECT_EQ(second.stop(), 0);
}

}  // namespace
