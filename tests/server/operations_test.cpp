// operations_test.cpp -- the server as its operators run it: the JSON access log and its
// rotation, health, readiness and metrics, the trusted proxies, the online backup
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/server/server_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Names the folder after the running test, so two tests here never share one, and scratchFolder
// empties it, so files from an earlier run cannot satisfy a check. It must be called inside a
// test: current_test_info() is null elsewhere.
std::string testFolder() {
    return scratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
}

// A final newline adds no empty line: "a\nb\n" gives two lines and empty text gives none, so the
// sizes can be compared with the number of requests.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        all.push_back(line);
    return all;
}

// Waits until the file at `path` has at least `count` lines (the log is written once the
// answer is sent), or a minute passes.
std::vector<std::string> linesOf(const std::string& path, size_t count) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::vector<std::string> all = lines(readFile(path));
    // A log not created yet reads as empty text, so the wait may begin before the file exists.
    // After the minute the short list is returned as it is, and the caller's check on the size
    // fails the test.
    while (all.size() < count && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        all = lines(readFile(path));
    }
    return all;
}

// "Connection: close" makes the server end the connection after its answer, which exchange() waits
// for. The target goes in unencoded, so a test can send bytes that a client library would escape.
std::string get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
}

TEST(AccessLog, OneEscapedJsonLineARequestWithNoSessionsNorAddressesAndReopenedOnSighup) {
    const std::string folder = testFolder();
    const std::string log = folder + "/access.log";
    ServerProcess server(
        {"--database", folder + "/board.sqlite", "--site", dataFolder(), "--access-log-file", log});
    httplib::Client client = server.client();
    // This request is the first line of the log, which is why one more line than `requests` holds
    // is expected below.
    const std::string session = json::parse(client.Post("/api/sessions")->body)["session"];
    // Encoded newline and escape characters, a live session id in a path, control bytes in the
    // method, and bytes that are not UTF-8. requests[n] is checked as written[n + 1], so the
    // session's end, requests[3], is written[4].
    const std::vector<std::string> requests = {
        get("/x%0aPOST%20/api/games%20201"),
        get("/%1b[31mred%1b[0m"),
        get("/api/board?period=%0a"),
        "POST /api/sessions/" + session + "/end HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET\x01\x1b /x HTTP/1.1\r\nHost: x\r\n\r\n",
        get("/\xff\xfe"),
    };
    for (const std::string& request : requests)
        exchange(server.port(), request);
    const std::vector<std::string> written = linesOf(log, requests.size() + 1);
    ASSERT_EQ(written.size(), requests.size() + 1);
    for (const std::string& line : written) {
        SCOPED_TRACE(line);
        const json entry = json::parse(line);
        for (const char* field : {"time", "request", "method", "route", "status", "bytes", "ms"})
            EXPECT_TRUE(entry.contains(field)) << field;
        // A raw newline would split an entry and a raw escape would reach the operator's terminal,
        // so both must arrive escaped. Bytes from 0x80 up fail too: as a signed char they are
        // negative and miss the lower bound, as an unsigned one they miss the upper.
        for (const char c : line)
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << int(c);
        // The id was in the path of the request that ended the session, so the log has to name the
        // route by its pattern and not by the path received.
        EXPECT_EQ(line.find(session), std::string::npos);
        EXPECT_EQ(line.find("127.0.0.1"), std::string::npos);
    }
    EXPECT_EQ(json::parse(written[0])["route"], "/api/sessions");
    EXPECT_EQ(json::parse(written[0])["status"], 201);
    EXPECT_EQ(json::parse(written[1])["route"], "site");
    EXPECT_EQ(json::parse(written[4])["route"], "/api/sessions/{id}/end");
    EXPECT_EQ(json::parse(written[4])["status"], 200);
    EXPECT_NE(json::parse(written[0])["request"], json::parse(written[1])["request"]);

    // Rotated: the old file is let go at SIGHUP, the next lines go to a new one.
    fs::rename(log, log + ".1");
    // Renaming does not touch a descriptor already open: until the signal is handled the server
    // goes on writing to the renamed file.
    kill(server.pid(), SIGHUP);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The signal is handled in the server's own time. Without this wait the next request could
    // still be logged to the old file.
    while (!fs::exists(log) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(statusOf(exchange(server.port(), get("/api/board")).bytes), 200);
    const std::vector<std::string> after = linesOf(log, 1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(json::parse(after[0])["route"], "/api/board");
    // The old file has gained nothing: the board request went to the new file alone.
    EXPECT_EQ(lines(readFile(log + ".1")).size(), written.size());
    EXPECT_EQ(server.stop(), 0);
}

TEST(Operations, HealthReadinessAndMetricsAnswer) {
    const std::string folder = testFolder();
    const std::string database = folder + "/board.sqlite";
    ServerProcess server({"--database", database, "--site", dataFolder()});
    httplib::Client client = server.client();
    EXPECT_EQ(client.Get("/healthz")->status, 200);
    EXPECT_EQ(client.Get("/readyz")->status, 200);
    // These three requests give the counts of 3 looked for in the metrics below.
    for (int at = 0; at < 3; ++at)
        EXPECT_EQ(client.Get("/api/board")->status, 200);
    // No game was ever submitted to this new database. The metrics must count the request under
    // "/api/games/{id}", not under a label of its own for every number asked for.
    EXPECT_EQ(client.Get("/api/games/7")->status, 404);
    const httplib::Result metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->get_header_value("Content-Type"),
              "text/plain; version=0.0.4; charset=utf-8");
    // The newline after a value pins it: "} 3\n" does not match a count of 30. The last entry
    // spans two lines and stops before its number, since the count of open connections depends on
    // the moment.
    for (const char* line :
         {"skyward_requests_total{route=\"/api/board\",status=\"200\"} 3\n",
          "skyward_requests_total{route=\"/api/games/{id}\",status=\"404\"} 1\n",
          "skyward_request_seconds_count{route=\"/api/board\"} 3\n",
          "skyward_request_seconds_bucket{route=\"/api/board\",le=\"+Inf\"} 3\n",
          "# TYPE skyward_request_seconds histogram\n", "skyward_database_errors_total 0\n",
          "skyward_verify_waiting 0\n", "# TYPE skyward_connections gauge\nskyward_connections "})
        EXPECT_NE(metrics->body.find(line), std::string::npos) << line << metrics->body;

    // A database that does not answer: not ready, though up; the failure is counted.
    executeSql(database, "DROP TABLE schema_migrations");
    // The table is dropped behind the running server, so the failure shows up in a query and not
    // at the start.
    const httplib::Result unready = client.Get("/readyz");
    EXPECT_EQ(unready->status, 503);
    EXPECT_EQ(json::parse(unready->body)["code"], "database_unavailable");
    EXPECT_EQ(client.Get("/healthz")->status, 200);
    // Exactly one error: the failed readiness check counts, while the health check and the reading
    // of the metrics add none.
    EXPECT_NE(client.Get("/metrics")->body.find("skyward_database_errors_total 1\n"),
              std::string::npos);
}

TEST(Operations, AVerifiedGameIsCountedByItsVerdictAndItsReplayTime) {
    const std::string folder = testFolder();
    const std::string database = folder + "/board.sqlite";
    ServerProcess server({"--database", database, "--site", dataFolder()});
    const std::string recording = shortGame(70);
    const ReplayVerdict verdict = verdictOf(recording);
    // The session is made half a second longer than the time that passes on the recording's clock,
    // so the game fits inside it, and its ticket is set to the clock the recording starts from.
    const std::string session =
        sessionLasting(server, database, verdict.lastClock - verdict.firstClock + 0.5, recording);
    httplib::Client client = server.client();
    EXPECT_EQ(submit(client, session, "Ada", recording)->status, 201);
    // No recording is given to sessionLasting here, so the ticket stays as the server set it. The
    // refused text still counts as a replay, hence the 2 in skyward_replay_seconds_count.
    EXPECT_EQ(submit(client, sessionLasting(server, database, 5), "Bob", "not a recording")->status,
              422);
    const std::string metrics = client.Get("/metrics")->body;
    for (const char* line : {"skyward_verdicts_total{verdict=\"verified\"} 1\n",
                             "skyward_verdicts_total{verdict=\"not_a_recording\"} 1\n",
                             "skyward_replay_seconds_count 2\n"})
        EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
}

// Sessions asked for from `source` with a forged client header: how many were given.
int sessionsGiven(int port, const std::string& source) {
    int given = 0;
    for (int at = 0; at < 5; ++at) {
        const std::string request =
            "POST /api/sessions HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
            "X-Forwarded-For: 10.0.0." +
            std::to_string(at) + "\r\n\r\n";
        // Adds one for a 201 only. A refusal adds nothing, and neither does a failed connection,
        // whose empty answer has status 0.
        given += statusOf(exchange(port, request, source).bytes) == 201;
    }
    return given;
}

TEST(Operations, TheClientHeaderIsReadOnlyFromTrustedProxies) {
    const std::string folder = testFolder();
    // With two sessions a minute for each client, five requests show which address was counted:
    // two succeed if they are all one client, five if each forwarded address is its own.
    ServerProcess server({"--database", folder + "/board.sqlite", "--site", dataFolder(),
                          "--client-header", "X-Forwarded-For", "--trusted-proxy", "127.0.0.2",
                          "--sessions-per-minute", "2"});
    // Directly: the forged header is not read, and the limit holds for the one client.
    EXPECT_EQ(sessionsGiven(server.port(), "127.0.0.1"), 2);
    // Through the proxy: each forwarded client has its own limit.
    EXPECT_EQ(sessionsGiven(server.port(), "127.0.0.2"), 5);

    // runServerCommand returns only when the program ends, so the server has to refuse these
    // arguments instead of starting to serve.
    const CommandRun alone = runServerCommand({"--client-header", "X-Forwarded-For"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.output.find("--client-header needs --trusted-proxy"), std::string::npos)
        << alone.output;
}

TEST(Operations, ABackupTakenWhileTheServerWritesChecksCleanAndHoldsTheBoard) {
    const std::string folder = testFolder();
    const std::string database = folder + "/board.sqlite";
    const std::string copy = folder + "/copy.sqlite";
    std::vector<std::string> sessions;
    {
        // The high limit keeps the many sessions from being refused, as newSession throws on any
        // answer but 201. The block ends this server before its copy is checked.
        ServerProcess server(
            {"--database", database, "--site", dataFolder(), "--sessions-per-minute", "100000"});
        // These fifty exist before the backup begins, so the copy must hold them all. Those the
        // writer adds meanwhile may or may not be in it, and are not checked.
        for (int at = 0; at < 50; ++at)
            sessions.push_back(newSession(server));
        std::atomic<bool> writing = true;
        std::thread writer([&] {
            while (writing)
                newSession(server);
        });
        const CommandRun backup = runServerCommand({"--database", database, "--backup", copy});
        // Cleared before the join, or the writer would loop for ever and the join would never
        // return.
        writing = false;
        writer.join();
        EXPECT_EQ(backup.status, 0) << backup.output;
    }
    const CommandRun check = runServerCommand({"--database", copy, "--check"});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output, "clean\n");
    // A server started on the copy must know each of the fifty sessions well enough to end it.
    ServerProcess restored({"--database", copy, "--site", dataFolder()});
    httplib::Client client = restored.client();
    for (const std::string& session : sessions)
        EXPECT_EQ(client.Post(("/api/sessions/" + session + "/end").c_str())->status, 200);

    // A missing SQLite file and a PostgreSQL address both end in status 1, unlike the 2 given
    // above for options that do not fit together.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--database", folder + "/none.sqlite", "--backup", copy},
          std::vector<std::string>{"--database", "postgresql://board@db/board", "--backup",
                                   copy}}) {
        const CommandRun refused = runServerCommand(arguments);
        EXPECT_EQ(refused.status, 1) << refused.output;
    }
}

// A datagram socket where systemd would listen for a service's notices.
struct NotifySocket {
    explicit NotifySocket(const std::string& path) {
        sock = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays terminated even when
        // it is cut short.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // A notice that never comes makes next() return an empty string after a minute instead of
        // blocking the test.
        timeval wait{60, 0};
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~NotifySocket() { close(sock); }
    // One call takes one datagram, so two notices sent close together are never run into one
    // string.
    std::string next() {
        char text[4096];
        const ssize_t got = recv(sock, text, sizeof text, 0);
        return got > 0 ? std::string(text, size_t(got)) : "";
    }
    int sock = -1;
};

TEST(Operations, SystemdIsToldOfReadinessOnceThePortIsBoundAndOfTheStop) {
    const std::string folder = testFolder();
    // A socket's path has room for 107 characters only: not under a deep build folder.
    const std::string path = "/tmp/skyward-notify-" + std::to_string(getpid());
    // bind() fails on a path that exists, and a process that had the same id may have left its
    // socket behind.
    fs::remove(path);
    // Bound before the server starts, since a datagram sent to a path nobody has bound is lost.
    // The socket keeps READY=1 until next() asks for it.
    NotifySocket notices(path);
    ServerProcess server({"--database", folder + "/board.sqlite", "--site", dataFolder()},
                         {{"NOTIFY_SOCKET", path}});
    EXPECT_EQ(notices.next(), "READY=1");
    EXPECT_EQ(statusOf(exchange(server.port(), get("/healthz")).bytes), 200);
    EXPECT_EQ(server.stop(), 0);
    EXPECT_EQ(notices.next(), "STOPPING=1");
    fs::remove(path);
}

}  // namespace
