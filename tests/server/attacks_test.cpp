// attacks_test.cpp -- what a hostile client sends, through real sockets to the running server:
// unbounded and smuggled bodies, inflated bodies, many ranges, huge headers, held connections,
// garbage, and a second server on a port in use
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "tests/server/server_support.h"

namespace {

namespace fs = std::filesystem;

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string chunked(size_t total) {
    std::string body;
    const std::string chunk(65536, 'x');
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    for (size_t sent = 0; sent < total; sent += chunk.size())
        body += size + chunk + "\r\n";
    return body + "0\r\n\r\n";
}

std::string manyRanges(int count) {
    std::string ranges = "bytes=0-0";
    for (int at = 1; at < count; ++at)
        ranges += "," + std::to_string(at * 8) + "-" + std::to_string(at * 8 + 7000);
    return ranges;
}

std::string manyHeaders(int count) {
    std::string headers;
    for (int at = 0; at < count; ++at)
        headers += "X-H" + std::to_string(at) + ": v\r\n";
    return headers;
}

void raiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// A site of two files and a board, in a folder of the test's own (ctest runs them side by side).
struct Site {
    Site() : folder(scratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::create_directories(folder + "/web");
        std::ofstream(folder + "/web/index.html") << "<!doctype html><title>Skyward</title>";
        std::ofstream(folder + "/web/skyward.wasm", std::ios::binary) << std::string(20000, 'w');
    }
    std::vector<std::string> arguments() const {
        return {"--database",    folder + "/board.sqlite", "--site",
                folder + "/web", "--request-seconds",      "5"};
    }
    std::string folder;
};

struct Attack {
    const char* what;
    std::string request;
    int status;
    // Whether the server must close the connection after its answer.
    bool closes;
    std::function<void(const std::string& answer)> check = [](const std::string&) {};
};

TEST(Attacks, EachRequestIsRefusedOrServedWithinItsLimits) {
    const Site site;
    ServerProcess server(site.arguments());
    const std::string wasm = "GET /skyward.wasm HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    const std::vector<Attack> attacks = {
        {"a chunked body past 2 MB",
         "POST /api/games?session=s&name=Ada HTTP/1.1\r\nHost: x\r\n"
         "Transfer-Encoding: chunked\r\n\r\n" +
             chunked(3u << 20),
         413, true},
        {"a chunked body past the few kB of a session",
         "POST /api/sessions HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
             chunked(1u << 20),
         413, true},
        {"a Content-Length past the few kB of a session",
         "POST /api/sessions HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n", 413, true},
        {"a compressed body",
         "POST /api/games?session=s&name=Ada HTTP/1.1\r\nHost: x\r\nContent-Encoding: deflate\r\n"
         "Content-Length: 4\r\n\r\nabcd",
         415, true},
        {"a compressed body in a chunked framing",
         "POST /api/games HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\n"
         "Transfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n",
         415, true},
        {"880 byte ranges", wasm + "Range: " + manyRanges(880) + "\r\n\r\n", 200, true,
         [](const std::string& answer) {
             EXPECT_EQ(answer.find("multipart"), std::string::npos);
             EXPECT_LT(answer.size(), 20000u + 2000u);
         }},
        {"two byte ranges", wasm + "Range: bytes=0-9,100-109\r\n\r\n", 200, true,
         [](const std::string& answer) { EXPECT_LT(answer.size(), 20000u + 2000u); }},
        {"10,000 headers", "GET / HTTP/1.1\r\nHost: x\r\n" + manyHeaders(10000) + "\r\n", 431,
         true},
        {"101 headers", "GET / HTTP/1.1\r\nHost: x\r\n" + manyHeaders(100) + "\r\n", 431, true},
        {"100 headers, the most taken",
         "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + manyHeaders(98) + "\r\n", 200,
         true},
        // The parser's count of 16 kB has a few dozen bytes of slack.
        {"a header of 16,000 bytes",
         "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Long: " + std::string(16000, 'a') +
             "\r\n\r\n",
         200, true},
        {"a header of 16,500 bytes",
         "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Long: " + std::string(16500, 'a') +
             "\r\n\r\n",
         431, true},
        {"a session's body of 16 kB, the most taken",
         "POST /api/sessions HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 16384"
         "\r\n\r\n" +
             std::string(16384, 'x'),
         201, true},
        {"a session's body a byte past 16 kB",
         "POST /api/sessions HTTP/1.1\r\nHost: x\r\nContent-Length: 16385\r\n\r\n" +
             std::string(16385, 'x'),
         413, true},
        {"a session's chunked body a byte past 16 kB",
         "POST /api/sessions HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n4001\r\n" +
             std::string(16385, 'x') + "\r\n0\r\n\r\n",
         413, true},
        {"a header line of 4 MB with no end",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(4u << 20, 'a'), 431, true},
        {"a header line of 20 kB",
         "GET / HTTP/1.1\r\nX-Long: " + std::string(20000, 'a') + "\r\nHost: x\r\n\r\n", 431, true},
        {"a garbage line", "abc\r\n", 400, true},
        {"a garbage line after a good request",
         "GET /api/board HTTP/1.1\r\nHost: x\r\n\r\nabc\r\n\r\n", 200, true,
         [](const std::string& answer) {
             EXPECT_NE(answer.find("HTTP/1.1 400"), std::string::npos);
         }},
        {"two Content-Lengths",
         "POST /api/sessions HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n",
         400, true},
        {"two different Content-Lengths",
         "POST /api/sessions HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\n"
         "GET /api/board HTTP/1.1\r\nHost: x\r\n\r\n",
         400, true},
        {"Transfer-Encoding with Content-Length, a request pipelined behind",
         "POST /api/sessions HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
         "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET /api/board HTTP/1.1\r\nHost: x\r\n\r\n",
         400, true, [](const std::string& answer) { EXPECT_EQ(countOf(answer, "HTTP/1.1"), 1); }},
        {"Content-Length with Transfer-Encoding after it",
         "POST /api/sessions HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
         "Content-Length: 5\r\n\r\n0\r\n\r\n",
         400, true},
        {"a Transfer-Encoding that is not chunked",
         "POST /api/sessions HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n", 400, true},
        {"a POST with no body and no Content-Length",
         "POST /api/sessions HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 201, true},
    };
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.what);
        const RawClient::Answer answer = exchange(server.port(), attack.request);
        EXPECT_EQ(statusOf(answer.bytes), attack.status) << answer.bytes.substr(0, 200);
        if (attack.closes) {
            EXPECT_TRUE(answer.closed);
        }
        attack.check(answer.bytes);
    }
    // Still serving.
    EXPECT_EQ(statusOf(exchange(server.port(),
                                "GET /api/board HTTP/1.1\r\nHost: x\r\n"
                                "Connection: close\r\n\r\n")
                           .bytes),
              200);
}

TEST(Attacks, OneClientHoldingConnectionsLeavesTheOthersServed) {
    raiseDescriptorLimit();
    const Site site;
    std::vector<std::string> arguments = site.arguments();
    arguments.insert(arguments.end(), {"--connections", "600", "--request-seconds", "60"});
    ServerProcess server(arguments);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int at = 0; at < 800; ++at) {
        held.push_back(std::make_unique<RawClient>(server.port()));
        held.back()->sendAll("GET / HTTP/1.1\r\n");
    }
    for (const char* other : {"127.0.0.2", "127.0.0.3"}) {
        SCOPED_TRACE(other);
        RawClient connection(server.port(), other);
        ASSERT_TRUE(connection.connected());
        connection.sendAll("GET /api/board HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(statusOf(connection.receiveUntilClosed().bytes), 200);
    }
    // The holder itself is told to come back.
    RawClient more(server.port());
    more.sendAll("GET /api/board HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const RawClient::Answer refused = more.receiveUntilClosed();
    EXPECT_EQ(statusOf(refused.bytes), 503);
    EXPECT_NE(refused.bytes.find("Retry-After: 1"), std::string::npos);
}

TEST(Attacks, AConnectionServesAThousandRequestsThenCloses) {
    const Site site;
    ServerProcess server(site.arguments());
    std::string pipelined;
    for (int at = 0; at < 1001; ++at)
        pipelined += "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    const RawClient::Answer answer = exchange(server.port(), pipelined);
    EXPECT_TRUE(answer.closed);
    EXPECT_EQ(countOf(answer.bytes, "HTTP/1.1 200"), 1000);
    // Only the last says so.
    EXPECT_EQ(countOf(answer.bytes, "Connection: close"), 1);
    EXPECT_NE(answer.bytes.rfind("Connection: close"), std::string::npos);
    EXPECT_GT(answer.bytes.rfind("Connection: close"), answer.bytes.rfind("HTTP/1.1 200"));
}

TEST(Attacks, ARequestSentAByteAtATimeIsServed) {
    const Site site;
    ServerProcess server(site.arguments());
    RawClient connection(server.port());
    ASSERT_TRUE(connection.connected());
    const std::string request = "GET /api/board HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    for (const char c : request) {
        connection.sendAll(std::string(1, c));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(statusOf(connection.receiveUntilClosed().bytes), 200);
}

TEST(Attacks, AClientsConnectionsStopAtItsLimitAndFreeRoomAsTheyClose) {
    const Site site;
    std::vector<std::string> arguments = site.arguments();
    arguments.insert(arguments.end(), {"--connections-per-client", "3"});
    ServerProcess server(arguments);
    const std::string board = "GET /api/board HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    std::vector<std::unique_ptr<RawClient>> held;
    for (int at = 0; at < 3; ++at) {
        held.push_back(std::make_unique<RawClient>(server.port()));
        held.back()->sendAll("GET / HTTP/1.1\r\n");
    }
    // The three are held (each waits for the rest of its request), the fourth is not.
    EXPECT_EQ(statusOf(exchange(server.port(), board).bytes), 503);
    EXPECT_EQ(statusOf(exchange(server.port(), board, "127.0.0.2").bytes), 200);
    held.pop_back();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    while (status != 200 && std::chrono::steady_clock::now() < giveUp)
        status = statusOf(exchange(server.port(), board).bytes);
    EXPECT_EQ(status, 200);
}

// The server at `arguments`, waited for at most a minute: its status and what it said.
CommandRun runForAtMostAMinute(const std::vector<std::string>& arguments) {
    std::string command = "timeout 60 " SKYWARD_SERVER_BINARY " --data '" + dataFolder() + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " 2>&1";
    CommandRun run;
    FILE* output = popen(command.c_str(), "r");
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, output)) > 0)
        run.output.append(chunk, got);
    const int status = pclose(output);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(Attacks, ASecondServerOnAPortInUseFails) {
    const Site site;
    ServerProcess first(site.arguments());
    const std::string listen = "127.0.0.1:" + std::to_string(first.port());
    const CommandRun second =
        runForAtMostAMinute({"--listen", listen, "--database", site.folder + "/second.sqlite",
                             "--site", site.folder + "/web"});
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("address already in use"), std::string::npos) << second.output;
}

}  // namespace
