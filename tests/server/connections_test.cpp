// connections_test.cpp -- slow, idle and too many clients; the page served with its types,
// compression, validators and headers, and nothing outside its folder; SIGTERM finishing the
// requests in flight
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <brotli/decode.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "tests/server/server_support.h"

namespace {

namespace fs = std::filesystem;

// A TCP connection of the test's own to the server from `source` (any 127.x.y.z is this
// machine), closed when it goes.
struct RawConnection {
    // Tests the server process over real sockets: raw connections send requests slowly, partly or
    // with odd paths, beside httplib clients that make ordinary ones. Each test has its own
    // scratch folder and server, so the tests share nothing but the process's descriptor limit.
    // The constructor binds source with port 0, which leaves the port to the kernel, and records
    // the outcome of connect in connected without failing, since one test expects a refusal. The
    // receive timeout bounds receiveAll, which otherwise blocks until the server closes.
    explicit RawConnection(int port, const std::string& source = "127.0.0.1") {
        sock = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        bind(sock, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval wait{120, 0};
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~RawConnection() { close(sock); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool sendText(const std::string& text) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would end
        // the test program.
        return send(sock, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
    }
    // Everything until the server closes (or two minutes pass).
    std::string receiveAll() {
        std::string all;
        char chunk[4096];
        ssize_t got = 0;
        while ((got = recv(sock, chunk, sizeof chunk, 0)) > 0)
            all.append(chunk, size_t(got));
        return all;
    }
    // Whether the server has closed its side: nothing more to read, at once.
    bool closedByServer() {
        char byte = 0;
        // recv gives 0 at an orderly end of stream; an open but quiet connection gives -1. A byte
        // that is waiting gives 1 and is taken out of the stream, so a later receiveAll would lack
        // it.
        return recv(sock, &byte, 1, MSG_DONTWAIT) == 0;
    }

    int sock = -1;
    bool connected = false;
};

// Lifts the soft limit on open files to the hard one, which needs no privilege. It must run before
// the server is started, because a child process inherits the limits in force at that moment.
void raiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

std::vector<std::string> serverArguments(const std::string& folder) {
    return {"--database", folder + "/board.sqlite", "--site", dataFolder()};
}

TEST(Connections, AByteASecondClientIsDroppedWithinTheRequestTimeWhileOthersAreServed) {
    const std::string folder = scratchFolder("slow");
    std::vector<std::string> arguments = serverArguments(folder);
    arguments.insert(arguments.end(), {"--request-seconds", "3"});
    ServerProcess server(arguments);
    RawConnection slow(server.port());
    ASSERT_TRUE(slow.connected);
    // The request is 153 bytes, so at a byte a second it would take over two and a half minutes: a
    // server that renewed its time with each byte would not drop it soon enough.
    const std::string request =
        "GET /api/board HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(100, 'a') +
        "\r\n\r\n";
    size_t sent = 0;
    bool dropped = false;
    httplib::Client other = server.client();
    while (sent < request.size() && !dropped) {
        // The first send after the server has closed can still succeed, as the reset comes back
        // only in reply to it, so the close is looked for after each byte too. The byte that finds
        // the connection gone is not counted in sent.
        if (!slow.sendText(request.substr(sent, 1)) || slow.closedByServer()) {
            dropped = true;
            break;
        }
        ++sent;
        const httplib::Result served = other.Get("/api/board");
        ASSERT_TRUE(served) << "another client was not served while the slow one sent";
        EXPECT_EQ(served->status, 200);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_TRUE(dropped);
    // Three seconds of its bytes, with a second's grace for the rounding of the clocks.
    EXPECT_LE(sent, 5u);
    EXPECT_EQ(slow.receiveAll().find("200 OK"), std::string::npos);
}

TEST(Connections, AThousandIdleConnectionsLeaveRoomForANewClient) {
    raiseDescriptorLimit();
    const std::string folder = scratchFolder("idle");
    ServerProcess server(serverArguments(folder));
    std::vector<std::unique_ptr<RawConnection>> idle;
    // From ten other clients, a hundred each: one client alone is held to fewer.
    for (int at = 0; at < 1000; ++at) {
        idle.push_back(std::make_unique<RawConnection>(server.port(),
                                                       "127.0.1." + std::to_string(1 + at % 10)));
        ASSERT_TRUE(idle.back()->connected) << at;
        // Half of them start a request and go quiet.
        if (at % 2)
            idle.back()->sendText("GET /api/board HTTP/1.1\r\nHo");
    }
    // All of them are held.
    for (const auto& connection : idle)
        EXPECT_FALSE(connection->closedByServer());
    httplib::Client client = server.client();
    const httplib::Result board = client.Get("/api/board");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->status, 200);
    EXPECT_EQ(client.Post("/api/sessions")->status, 201);
}

TEST(Connections, PastTheConnectionLimitANewClientIsToldToComeBack) {
    const std::string folder = scratchFolder("limit");
    std::vector<std::string> arguments = serverArguments(folder);
    arguments.insert(arguments.end(), {"--connections", "4"});
    ServerProcess server(arguments);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int at = 0; at < 4; ++at) {
        held.push_back(std::make_unique<RawConnection>(server.port()));
        // The head stops short of its blank line, so the server keeps waiting and each of the four
        // places stays taken.
        held.back()->sendText("GET / HTTP/1.1\r\n");
    }
    RawConnection extra(server.port());
    extra.sendText("GET /api/board HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string answer = extra.receiveAll();
    EXPECT_EQ(answer.find("HTTP/1.1 503"), 0u) << answer;
    EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos);
    // Once they are gone, the server sees them close and has room again.
    held.clear();
    httplib::Client client = server.client();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    // The closes reach the server in its own time, so early tries may still be refused; a status
    // of 0 stands for no answer at all. A minute bounds the wait.
    while (status != 200 && std::chrono::steady_clock::now() < giveUp) {
        const httplib::Result board = client.Get("/api/board");
        status = board ? board->status : 0;
        if (status != 200)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(status, 200);
}

// Unpacks in one inflate call, so the result must fit the 1 MiB buffer; anything longer ends
// without Z_STREAM_END and gives the text "not gzip", which no expected body equals. The buffer is
// cut to total_out, read before inflateEnd.
std::string gunzip(const std::string& packed) {
    z_stream stream{};
    // 15 is the largest window, and adding 16 makes zlib demand a gzip header and trailer, so a
    // bare zlib stream is turned down.
    inflateInit2(&stream, 15 + 16);
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : "not gzip";
}

// The caller passes the length it expects: output that would be longer makes the decoder fail, and
// shorter output is cut to the length reported, so neither equals the original.
std::string unbrotli(const std::string& packed, size_t size) {
    std::string out(size, '\0');
    size_t length = size;
    const BrotliDecoderResult result =
        BrotliDecoderDecompress(packed.size(), reinterpret_cast<const uint8_t*>(packed.data()),
                                &length, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(length);
    return result == BROTLI_DECODER_RESULT_SUCCESS ? out : "not brotli";
}

TEST(Site, ThePageIsServedWithItsTypesCompressionAndHeadersAndNothingElse) {
    const std::string folder = scratchFolder("site-served");
    const fs::path site = fs::path(folder) / "web";
    fs::create_directories(site);
    std::ofstream(site / "index.html")
        << "<!doctype html><title>Skyward</title><script>go()</script>" + std::string(2000, ' ');
    // The length is given because the text holds zero bytes; a constructor taking the literal
    // alone would stop at the first and give an empty string. The repeating bytes that follow make
    // 5008 in all, so each packed body must be under 2504.
    std::string wasm("\0asm\1\0\0\0", 8);
    for (int at = 0; at < 5000; ++at)
        wasm += char(at % 7);
    std::ofstream(site / "skyward.wasm", std::ios::binary) << wasm;
    // A fixed seed gives the same bytes on each run, and random bytes leave nothing for gzip to
    // gain.
    std::mt19937 random(3);
    std::string noise(3000, '\0');
    for (char& c : noise)
        c = char(random());
    std::ofstream(site / "noise.png", std::ios::binary) << noise;
    // One level above the served folder, where a path with .. would find it.
    std::ofstream(fs::path(folder) / "secret.txt") << "board secrets";
    ServerProcess server({"--database", folder + "/board.sqlite", "--site", site.string()});
    httplib::Client client = server.client();

    const httplib::Result page = client.Get("/");
    ASSERT_TRUE(page && page->status == 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    // One policy, the page's: its inline script by its hash (of "go()").
    EXPECT_EQ(page->get_header_value_count("Content-Security-Policy"), 1u);
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval' "
                          "'sha256-5KYv+PUboo5h+0+YAtGRPbwv5d/QxzHslP4YGnUaxRw=';"),
              std::string::npos)
        << policy;
    EXPECT_NE(policy.find("default-src 'self'"), std::string::npos) << policy;
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
    EXPECT_FALSE(page->has_header("Content-Encoding"));
    EXPECT_EQ(page->body.substr(0, 15), "<!doctype html>");

    // Brotli where the browser takes it, else gzip.
    const httplib::Result brotli = client.Get("/skyward.wasm", {{"Accept-Encoding", "gzip, br"}});
    ASSERT_TRUE(brotli && brotli->status == 200);
    EXPECT_EQ(brotli->get_header_value("Content-Type"), "application/wasm");
    EXPECT_EQ(brotli->get_header_value("Content-Encoding"), "br");
    EXPECT_EQ(brotli->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_LT(brotli->body.size(), wasm.size() / 2);
    EXPECT_TRUE(unbrotli(brotli->body, wasm.size()) == wasm);
    const httplib::Result packed = client.Get("/skyward.wasm", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(packed && packed->status == 200);
    EXPECT_EQ(packed->get_header_value("Content-Type"), "application/wasm");
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(packed->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_NE(packed->get_header_value("Content-Security-Policy")
                  .find("script-src 'self' 'wasm-unsafe-eval';"),
              std::string::npos);
    EXPECT_LT(packed->body.size(), wasm.size() / 2);
    EXPECT_TRUE(gunzip(packed->body) == wasm);
    const httplib::Result plain = client.Get("/skyward.wasm");
    EXPECT_TRUE(plain->body == wasm);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    // The three forms of one file need different tags, or a cache could take a 304 for one as
    // leave to use another.
    EXPECT_NE(plain->get_header_value("ETag"), packed->get_header_value("ETag"));
    EXPECT_NE(plain->get_header_value("ETag"), brotli->get_header_value("ETag"));
    EXPECT_NE(packed->get_header_value("ETag"), brotli->get_header_value("ETag"));
    const httplib::Result incompressible = client.Get("/noise.png", {{"Accept-Encoding", "gzip"}});
    EXPECT_FALSE(incompressible->has_header("Content-Encoding"));
    EXPECT_EQ(incompressible->get_header_value("Content-Type"), "image/png");

    const std::string tag = plain->get_header_value("ETag");
    const httplib::Result unchanged = client.Get("/skyward.wasm", {{"If-None-Match", tag}});
    EXPECT_EQ(unchanged->status, 304);
    EXPECT_TRUE(unchanged->body.empty());
    // Replaced while the server runs: the 7 bytes added must change the tag, so the old one no
    // longer earns a 304.
    std::ofstream(site / "skyward.wasm", std::ios::binary) << wasm << "changed";
    const httplib::Result changed = client.Get("/skyward.wasm", {{"If-None-Match", tag}});
    EXPECT_EQ(changed->status, 200);
    EXPECT_TRUE(changed->body == wasm + "changed");
    const httplib::Result head = client.Head("/skyward.wasm");
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());

    // %2e is a dot, %2f a slash and %00 a zero byte, so the list covers plain, encoded and mixed
    // climbs as well as a name that is simply absent. They go over a raw socket so that no client
    // library tidies the path first.
    for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/..%2fsecret.txt",
                             "/missing.html", "/.%2e/.%2e/etc/passwd", "/%00index.html"}) {
        RawConnection raw(server.port());
        raw.sendText(std::string("GET ") + path +
                     " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const std::string answer = raw.receiveAll();
        EXPECT_EQ(answer.find("HTTP/1.1 404"), 0u) << path << ": " << answer.substr(0, 40);
        EXPECT_EQ(answer.find("board secrets"), std::string::npos) << path;
    }
    const httplib::Result api = client.Get("/api/none");
    EXPECT_EQ(api->status, 404);
    EXPECT_EQ(api->get_header_value("Content-Type"), "application/json");
}

TEST(Signals, SigtermFinishesTheRequestsInFlightThenStops) {
    const std::string folder = scratchFolder("sigterm");
    const std::string database = folder + "/board.sqlite";
    // The request in flight has all the time a loaded machine may need.
    std::vector<std::string> arguments = serverArguments(folder);
    arguments.insert(arguments.end(), {"--request-seconds", "600"});
    ServerProcess server(arguments);
    const std::string recording = shortGame(40);
    const ReplayVerdict verdict = verdictOf(recording);
    const std::string session =
        sessionLasting(server, database, verdict.lastClock - verdict.firstClock + 0.5, recording);

    RawConnection inFlight(server.port());
    // Content-Length announces the whole recording but only half follows, so the request is
    // unfinished when the signal comes.
    inFlight.sendText("POST /api/games?session=" + session +
                      "&name=Late HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Length: " +
                      std::to_string(recording.size()) + "\r\n\r\n" +
                      recording.substr(0, recording.size() / 2));
    // Connections leave the accept queue in order, so an answer to this later one means inFlight
    // has been accepted too; one still queued would be reset when the listening socket closes.
    const httplib::Result before = server.client().Get("/api/board");
    ASSERT_TRUE(before);
    // On a thread of its own, since the request in flight cannot finish until the rest of its body
    // is sent further down.
    std::thread stopping([&] { EXPECT_EQ(server.stop(), 0); });
    // The rest of the body comes once the signal is taken, which closes the listening socket;
    // the answer still comes.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Each probe is a temporary, closed again once the condition is evaluated; a refused connect
    // shows that the listening socket is gone.
    while (RawConnection(server.port()).connected && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    inFlight.sendText(recording.substr(recording.size() / 2));
    const std::string answer = inFlight.receiveAll();
    stopping.join();
    EXPECT_EQ(answer.find("HTTP/1.1 201"), 0u) << answer;
    EXPECT_NE(server.output().find("skyward-server: stopped"), std::string::npos);
    RawConnection after(server.port());
    EXPECT_FALSE(after.connected);
}

}  // namespace
