// server_units_test.cpp -- the server's rules on their own: names, the session clock rule,
// the command line, paths under the site, encodings, rate limits, refusals and migrations
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "server/access_log.h"
#include "server/api.h"
#include "server/http_server.h"
#include "server/metrics.h"
#include "server/migrations.h"
#include "server/names.h"
#include "server/options.h"
#include "server/rate_limits.h"
#include "server/sessions.h"
#include "server/static_site.h"
#include "tests/server/server_support.h"

namespace {

namespace fs = std::filesystem;

// The cases pin a trim of spaces, tabs and newlines at both ends, then a limit of 16 characters
// and a check of every character left. "seventeen chars 1" holds only characters that other
// accepted names use, so its 17 characters alone refuse it. A tab is dropped at an end but refuses
// the name when it stands inside, and a name of blanks trims to nothing and is refused like the
// empty one.
TEST(Names, AreTrimmedAndCheckedCharacterByCharacter) {
    struct Case {
        std::string raw;
        std::optional<std::string> name;
    };
    // The explicit length of 5 in the NUL case keeps the zero byte and the x after it; built from
    // the literal alone, the string would end at "nul" and the case would test an ordinary name.
    const Case cases[] = {
        {"Ada", "Ada"},
        {"  Ada Lovelace  ", "Ada Lovelace"},
        {"\tJ.-R._9\n", "J.-R._9"},
        {"sixteen chars ok", "sixteen chars ok"},
        {"seventeen chars!!", std::nullopt},
        {"seventeen chars 1", std::nullopt},
        {"", std::nullopt},
        {"    ", std::nullopt},
        {"<script>", std::nullopt},
        {"a/b", std::nullopt},
        {"Zoë", std::nullopt},
        {"semi;colon", std::nullopt},
        {"quote\"", std::nullopt},
        {std::string("nul\0x", 5), std::nullopt},
        {"tab\tinside", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boardName(c.raw), c.name) << "[" << c.raw << "]";
}

// Makes a row that passes the session checks, so that each test spoils just the one field it is
// about. Times are in milliseconds: 60 seconds of wall time give a start of 1,000,000, an end of
// 1,060,000 and a present of 1,061,000, one second after the end.
SessionRow endedSession(double wallSeconds) {
    SessionRow session;
    session.startedAt = 1'000'000;
    session.endedAt = session.startedAt + int64_t(wallSeconds * 1000);
    session.now = *session.endedAt + 1000;
    return session;
}

TEST(Sessions, TheWallClockCoversThePlayAndExceedsItBy5SecondsAnd2PerCentAtMost) {
    struct Case {
        double play;
        double wall;
        const char* refusal;  // the start of the reason, or nullptr
    };
    // The wall time may not be below the play time, and may exceed it by 5 seconds plus 2 per cent
    // of the play. For 3600 seconds of play that allows 3600 + 5 + 72 = 3677, so 3677 passes and
    // 3677.5 does not. For half a second it allows 5.51, where the fixed 5 seconds make up nearly
    // all the slack: 5.5 passes and 5.6 does not. Equal times pass, so the lower bound has no
    // slack at all.
    const Case cases[] = {
        {60, 60, nullptr},
        {60, 61, nullptr},
        {60, 66.1, nullptr},  // within 60 + 5 + 1.2
        {60, 66.3, "the recording's clock ran slower"},
        {60, 59.9, "the recording's clock ran faster"},
        {3600, 3600 + 5 + 72, nullptr},
        {3600, 3600 + 5 + 72.5, "the recording's clock ran slower"},
        {3600, 3599, "the recording's clock ran faster"},
        {0.5, 5.5, nullptr},
        {0.5, 5.6, "the recording's clock ran slower"},
    };
    for (const Case& c : cases) {
        const std::optional<Refusal> refusal = clockRefusal(endedSession(c.wall), c.play);
        const std::string message = refusal ? refusal->message : "accepted";
        if (!c.refusal) {
            EXPECT_FALSE(refusal) << c.play << " in " << c.wall << ": " << message;
        } else {
            EXPECT_TRUE(message.starts_with(c.refusal))
                << c.play << " in " << c.wall << ": " << message;
            // The expected code follows from the expected wording: a reason with "faster" in it
            // must carry clock_fast, and the others clock_slow. Rewording the reasons in the table
            // therefore also changes which code is asked for.
            EXPECT_EQ(refusal->code, std::string(c.refusal).find("faster") != std::string::npos
                                         ? "clock_fast"
                                         : "clock_slow");
        }
    }
}

TEST(Sessions, TakeOneGameAfterTheirEndWithinThreeHours) {
    // Each row departs from a good session in one respect, so the refusal it gets can only come
    // from that. The open one is still well within its lifetime, and the old one has ended and is
    // unused.
    SessionRow open = endedSession(10);
    open.endedAt.reset();
    SessionRow used = endedSession(10);
    used.used = true;
    SessionRow old = endedSession(10);
    // The lifetime counts from the start of the session, not from its end, and its last
    // millisecond still belongs to it: a present of exactly startedAt + sessionLifetimeMs is
    // accepted, one millisecond more is refused.
    old.now = old.startedAt + sessionLifetimeMs + 1;
    SessionRow lastMoment = endedSession(10);
    lastMoment.now = lastMoment.startedAt + sessionLifetimeMs;
    EXPECT_EQ(sessionRefusal(endedSession(10)), std::nullopt);
    EXPECT_EQ(sessionRefusal(lastMoment), std::nullopt);
    // Code and message are both compared, so changing the wording of a refusal means changing it
    // here too. The text about 3 hours is written out and does not follow sessionLifetimeMs by
    // itself.
    const std::pair<SessionRow, Refusal> refused[] = {
        {open, {"session_not_ended", "session not ended: its program has not said that it ended"}},
        {used, {"session_used", "session already used for a game"}},
        {old, {"session_expired", "session expired (a session lasts 3 hours)"}},
    };
    for (const auto& [session, refusal] : refused)
        EXPECT_EQ(sessionRefusal(session), refusal) << refusal.code;

    const std::string id = newSessionId();
    EXPECT_TRUE(isSessionId(id)) << id;
    EXPECT_NE(newSessionId(), id);
    // The bad ids differ from a good one in case, length or alphabet. Adding one digit to a valid
    // id spoils it, so the whole text has to match and not just its beginning, and upper-case
    // hexadecimal digits are not taken as equal to lower-case ones.
    const std::vector<std::string> bad = {"",
                                          "ABCDEF0123456789abcdef0123456789",
                                          "0123",
                                          id + "0",
                                          std::string(32, 'g'),
                                          "../../../../etc/passwd0123456789a"};
    for (const std::string& text : bad)
        EXPECT_FALSE(isSessionId(text)) << text;
}

TEST(Options, TakeTheirValuesAndRefuseBadOnes) {
    // The arguments mix the two spellings of a value, "--listen VALUE" and "--site=VALUE", and end
    // with --access-log, a switch that takes none.
    const Result<ServerOptions> parsed =
        parseServerOptions({"--listen", "0.0.0.0:9000", "--site=/srv/page", "--database",
                            "postgresql://board@db/board", "--workers", "3", "--queue", "7",
                            "--request-seconds", "2.5", "--access-log"});
    // An ASSERT rather than an EXPECT, because the lines below read through the result, which
    // holds options only when parsing succeeded.
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->listenHost, "0.0.0.0");
    EXPECT_EQ(parsed->listenPort, 9000);
    EXPECT_EQ(parsed->site, "/srv/page");
    EXPECT_EQ(parsed->database, "postgresql://board@db/board");
    EXPECT_EQ(parsed->workers, 3);
    EXPECT_EQ(parsed->queueLength, 7);
    EXPECT_EQ(parsed->requestSeconds, 2.5);
    EXPECT_TRUE(parsed->accessLog);
    const ServerOptions defaults = parseServerOptions({}).value();
    EXPECT_EQ(defaults.listenHost, "127.0.0.1");
    EXPECT_EQ(defaults.listenPort, 8000);
    EXPECT_EQ(defaults.database, "board.sqlite");
    // The brackets mark where an IPv6 address ends and its port begins, and are not part of the
    // host: "[::1]:80" gives the host "::1".
    EXPECT_EQ(parseServerOptions({"--listen", "[::1]:80"})->listenHost, "::1");

    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Errors are matched by their beginning, so most rows leave out the tail that quotes the value
    // or goes on about the range. Ports end at 65535, which makes 65536 the first one refused. An
    // empty value counts as a missing one for --site, while --trusted-proxy complains that it is
    // not an address.
    const Case cases[] = {
        {{"--port", "80"}, "unknown option --port"},
        {{"extra"}, "unknown option extra"},
        {{"--listen"}, "--listen wants a value"},
        {{"--listen", "8000"}, "--listen wants HOST:PORT"},
        {{"--listen", "localhost:65536"}, "--listen wants HOST:PORT"},
        {{"--listen", "a b:80"}, "--listen wants HOST:PORT"},
        {{"--workers", "0"}, "--workers wants a whole number from 1 to 1024, not 0"},
        {{"--workers", "2.5"}, "--workers wants a whole number"},
        {{"--workers", "-1"}, "--workers wants a whole number"},
        {{"--max-play-minutes", "121"}, "--max-play-minutes wants a number from 0.01 to 120"},
        {{"--request-seconds", "1e3"}, "--request-seconds wants a number"},
        {{"--site", ""}, "--site wants a value"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--trusted-proxy", "proxy.local"}, "--trusted-proxy wants an IPv4 or IPv6 address"},
        {{"--trusted-proxy", "10.0.0.300"}, "--trusted-proxy wants an IPv4 or IPv6 address"},
        {{"--trusted-proxy", ""}, "--trusted-proxy wants an IPv4 or IPv6 address"},
        {{"--client-header", "X-Forwarded-For"}, "--client-header needs --trusted-proxy"},
        {{"--connections-per-client", "0"}, "--connections-per-client wants a whole number"},
    };
    for (const Case& c : cases) {
        const Result<ServerOptions> refused = parseServerOptions(c.arguments);
        // The first argument names the failing case, so every row of the table needs at least one.
        ASSERT_FALSE(refused) << c.arguments[0];
        EXPECT_TRUE(refused.error().starts_with(c.error)) << refused.error();
    }
    // The usage text has to mention these options; a renamed one must be changed there as well as
    // in the parser.
    for (const char* option : {"--listen", "--site", "--database", "--data", "--workers", "--queue",
                               "--replay-cpu-seconds", "--client-header", "--check"})
        EXPECT_NE(serverUsage().find(option), std::string::npos) << option;
}

TEST(Options, TrustedProxiesAreRepeatable) {
    // The header option comes before the proxies it depends on and is still accepted, so whether
    // --client-header has its --trusted-proxy can be judged only once all the arguments are read.
    // The addresses are kept in the order given.
    const Result<ServerOptions> parsed = parseServerOptions(
        {"--client-header", "X-Real-IP", "--trusted-proxy", "10.0.0.1", "--trusted-proxy=::1"});
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->trustedProxies, (std::vector<std::string>{"10.0.0.1", "::1"}));
}

TEST(Options, TheDatabaseAndItsPasswordComeFromTheEnvironmentOrAFile) {
    const std::string folder = scratchFolder("database-access");
    // The second line is there to show that the password is the first line alone, without its
    // newline.
    std::ofstream(folder + "/password") << "s3cret\nsecond line\n";
    std::ofstream(folder + "/empty") << "";
    const std::map<std::string, std::string> both = {
        {"SKYWARD_DATABASE", "postgresql://board@db/board"},
        {"SKYWARD_DATABASE_PASSWORD", "from-env"}};
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::string database;
        std::optional<std::string> password;
    };
    // An option beats the environment, separately for the database and for the password: with
    // --database given, the password still comes from the environment. That row passes
    // "board.sqlite", which is also the default, and must still win over SKYWARD_DATABASE, so
    // comparing the option's value with the default is not enough to tell whether it was given.
    // Variables set to an empty text count as not set.
    const Case cases[] = {
        {{}, {}, "board.sqlite", std::nullopt},
        {{}, both, "postgresql://board@db/board", "from-env"},
        {{"--database", "board.sqlite"}, both, "board.sqlite", "from-env"},
        {{"--database-password-file", folder + "/password"},
         both,
         "postgresql://board@db/board",
         "s3cret"},
        {{},
         {{"SKYWARD_DATABASE", ""}, {"SKYWARD_DATABASE_PASSWORD", ""}},
         "board.sqlite",
         std::nullopt},
    };
    for (const Case& c : cases) {
        const ServerOptions options = parseServerOptions(c.arguments).value();
        // The environment is handed in as a lookup function, so the cases neither read nor change
        // the variables of the test process. The pointer it returns belongs to the map of the
        // case, which outlives the call.
        const Result<DatabaseAccess> access = databaseAccess(options, [&](const char* name) {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        ASSERT_TRUE(access) << access.error();
        EXPECT_EQ(access->database, c.database);
        EXPECT_EQ(access->password, c.password);
    }
    // Parsing accepts both file names, and the refusal comes only from databaseAccess, which is
    // where the file is read. An empty file is refused like a missing one, rather than leading to
    // a connection without a password.
    for (const std::string& file : {folder + "/empty", folder + "/missing"}) {
        const ServerOptions options =
            parseServerOptions({"--database-password-file", file}).value();
        const Result<DatabaseAccess> refused =
            databaseAccess(options, [](const char*) { return nullptr; });
        ASSERT_FALSE(refused) << file;
        EXPECT_EQ(refused.error(), "no password in " + file + " (--database-password-file)");
    }
}

TEST(Http, UrlsAreDecodedAndRoutesFound) {
    // A percent sign without two hexadecimal digits after it stays as it is instead of failing the
    // request. Decoding does not tidy the path: "%2e%2e" becomes ".." and "%00" a real zero byte,
    // so whoever uses the decoded path has to deal with both.
    const std::pair<std::string, std::string> paths[] = {
        {"/a%20b", "/a b"},     {"/a+b", "/a+b"},
        {"/%2e%2e/x", "/../x"}, {"/%zz", "/%zz"},
        {"/%4", "/%4"},         {"/%", "/%"},
        {"/%41%42", "/AB"},     {"/%00", std::string(1, '/') + '\0'},
    };
    for (const auto& [raw, decoded] : paths)
        EXPECT_EQ(decodeUrl(raw, false), decoded) << raw;
    // With true as the second argument a plus sign means a space, as in form data; with false,
    // used for the paths above, it stays a plus.
    EXPECT_EQ(decodeUrl("Ada+Lovelace%21", true), "Ada Lovelace!");

    HttpRoutes routes;
    int called = 0;
    routes.add("GET", R"(/api/games/(\d+))", "/api/games/{id}",
               [&](const HttpRequest&, HttpResponse&) { ++called; });
    routes.add("DELETE", R"(/api/games/(\d+))", "/api/games/{id}", {});
    std::vector<std::string> matches;
    // A HEAD request is served by the GET route of the same path. The matches hold the captured
    // groups only, here the "42", and not the whole path first as a regular expression's own match
    // would.
    const HttpRoute* head = routes.find("HEAD", "/api/games/42", matches);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(matches, std::vector<std::string>{"42"});
    EXPECT_EQ(routes.find("DELETE", "/api/games/42", matches)->method, "DELETE");
    EXPECT_EQ(routes.find("POST", "/api/games/42", matches), nullptr);
    // The pattern has to cover the whole path: neither something after the number nor a missing
    // number finds the route.
    EXPECT_EQ(routes.find("GET", "/api/games/42/x", matches), nullptr);
    EXPECT_EQ(routes.find("GET", "/api/games/", matches), nullptr);
}

TEST(AccessLog, EveryLineIsOneLineOfJsonWhateverTheRequestHolds) {
    // The methods hold what could break a log line: a newline, a terminal escape, bytes that are
    // not UTF-8, a quote and a backslash, and nothing at all.
    for (const std::string& method : {std::string("GET"), std::string("G\nET\x1b[31m"),
                                      std::string("\xff\xfe\"\\"), std::string()}) {
        HttpRequest request;
        request.method = method;
        const std::string line = accessLine({request, "/api/board", 200, 12, 0.0015}, 0, 7);
        SCOPED_TRACE(line);
        // Only printable ASCII may appear, so one request cannot begin a second line. Bytes of
        // 0x80 and above fail whether char is signed or not: signed they are negative and below
        // 0x20, unsigned they are above 0x7e.
        for (const char c : line)
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << int(c);
        const nlohmann::json entry = nlohmann::json::parse(line);
        EXPECT_EQ(entry["time"], "1970-01-01T00:00:00.000Z");
        EXPECT_EQ(entry["request"], 7);
        EXPECT_EQ(entry["route"], "/api/board");
        EXPECT_EQ(entry["status"], 200);
        EXPECT_EQ(entry["bytes"], 12);
        // The duration goes in as seconds and comes out as milliseconds: 0.0015 becomes 1.5.
        EXPECT_EQ(entry["ms"], 1.5);
    }
}

TEST(Metrics, AreWrittenInPrometheusTextFormatWithCumulativeBuckets) {
    Metrics metrics;
    // The three times on one route trace the buckets. 0.001 lands in the bucket with that very
    // bound, as bounds are inclusive; 0.004 brings the 0.005 bucket to 2; 200 is beyond 120 and
    // shows in +Inf alone, making 3. The sum is 200.005. The request counter is split by status,
    // while the durations are kept by route only, so the 503 is among them.
    metrics.request("/api/board", 200, 0.001);
    metrics.request("/api/board", 200, 0.004);
    metrics.request("/api/board", 503, 200);
    // This route has a quote, a newline and a backslash, each of which the Prometheus text format
    // wants escaped inside a label value.
    metrics.request("a \"route\"\n\\", 404, 0);
    metrics.gauge("skyward_test_gauge", "A gauge.", [] { return 2.5; });
    const std::string text = metrics.text();
    for (const char* line : {
             "skyward_requests_total{route=\"/api/board\",status=\"200\"} 2\n",
             "skyward_requests_total{route=\"/api/board\",status=\"503\"} 1\n",
             "skyward_requests_total{route=\"a \\\"route\\\"\\n\\\\\",status=\"404\"} 1\n",
             "skyward_request_seconds_bucket{route=\"/api/board\",le=\"0.001\"} 1\n",
             "skyward_request_seconds_bucket{route=\"/api/board\",le=\"0.005\"} "
             "2\n",
             "skyward_request_seconds_bucket{route=\"/api/board\",le=\"120\"} 2\n",
             "skyward_request_seconds_bucket{route=\"/api/board\",le=\"+Inf\"} 3\n",
             "skyward_request_seconds_count{route=\"/api/board\"} 3\n",
             "skyward_request_seconds_sum{route=\"/api/board\"} 200.005\n",
             "skyward_replay_seconds_count 0\n",
             "# TYPE skyward_test_gauge gauge\nskyward_test_gauge 2.5\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

TEST(Refusals, AFullDiskSaysSo) {
    // Exception pointers keep the real type of each error, so answerFailure, which takes a
    // std::exception, can still tell a StorageError from the rest. The first is the one made with
    // true, and it alone gets the message about full storage. The other two share a general
    // message, which keeps the database's own words out of the answer.
    const std::pair<std::exception_ptr, std::string> cases[] = {
        {std::make_exception_ptr(StorageError("SQLite: database or disk is full", true)),
         "the board's storage is full: try again later"},
        {std::make_exception_ptr(StorageError("PostgreSQL: connection lost")),
         "the board cannot answer now: try again later"},
        {std::make_exception_ptr(std::runtime_error("other")),
         "the board cannot answer now: try again later"},
    };
    for (const auto& [thrown, message] : cases) {
        HttpResponse response;
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception& error) {
            answerFailure(error, response);
        }
        EXPECT_EQ(response.status, 503);
        EXPECT_EQ(nlohmann::json::parse(response.body)["error"], message);
        EXPECT_TRUE(response.hasHeader("Retry-After"));
    }
}

TEST(Site, PathsStayInsideTheFolder) {
    // Both folders are resolved first because siteFile answers with resolved paths, and comparing
    // those with an unresolved root could fail. They lie side by side, so
    // "/../site-outside/passwd" leads to a file that exists, and its refusal is not just that of a
    // missing file.
    const fs::path root = fs::canonical(scratchFolder("site-paths"));
    const fs::path outside = fs::canonical(scratchFolder("site-outside"));
    fs::create_directories(root / "icons");
    std::ofstream(root / "index.html") << "page";
    std::ofstream(root / "icons" / "index.html") << "icons";
    std::ofstream(root / "skyward.wasm") << "wasm";
    std::ofstream(root / ".secret") << "hidden";
    std::ofstream(outside / "passwd") << "not the site's";
    fs::create_symlink(outside / "passwd", root / "link-out");
    fs::create_symlink(outside, root / "folder-out");
    fs::create_symlink(root / "skyward.wasm", root / "link-in.wasm");

    struct Case {
        std::string path;
        std::optional<fs::path> file;
    };
    // Links are judged by where they lead: link-in.wasm gives the file it points to, link-out
    // gives nothing. A ".." is refused even where the path would stay inside, as in
    // "/icons/../index.html". The last case starts with two slashes: joining an absolute path to a
    // std::filesystem path replaces the root, so the leading slashes must not reach the join.
    const Case cases[] = {
        {"/", root / "index.html"},
        {"/index.html", root / "index.html"},
        {"/icons/", root / "icons" / "index.html"},
        {"/icons", root / "icons" / "index.html"},
        {"//skyward.wasm", root / "skyward.wasm"},
        {"/link-in.wasm", root / "skyward.wasm"},
        {"/missing.js", std::nullopt},
        {"/../site-outside/passwd", std::nullopt},
        {"/icons/../../site-outside/passwd", std::nullopt},
        {"/icons/../index.html", std::nullopt},
        {"/.secret", std::nullopt},
        {"/link-out", std::nullopt},
        {"/folder-out/passwd", std::nullopt},
        {"/..\\site-outside\\passwd", std::nullopt},
        {std::string("/index.html\0.png", 16), std::nullopt},
        {"index.html", std::nullopt},
        {"/" + outside.string() + "/passwd", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(siteFile(root, c.path), c.file) << c.path;
}

TEST(Site, TypesAndEncodings) {
    const std::pair<const char*, const char*> types[] = {
        {"skyward.wasm", "application/wasm"},
        {"index.html", "text/html; charset=utf-8"},
        {"page.js", "text/javascript; charset=utf-8"},
        {"page.css", "text/css; charset=utf-8"},
        {"manifest.webmanifest", "application/manifest+json"},
        {"icon-192.png", "image/png"},
        {"title.gif", "image/gif"},
        {"Ship.put", "application/octet-stream"},
        {"README", "application/octet-stream"},
    };
    for (const auto& [file, type] : types)
        EXPECT_EQ(contentTypeOf(file), type) << file;
    struct Encodings {
        const char* header;
        bool gzip;
        bool brotli;
    };
    // An encoding is matched as a whole name, so "x-gzip-not" is not gzip and "brotli" is not br.
    // A weight of zero means refused, a star stands for every encoding, and an empty header
    // accepts neither.
    const Encodings encodings[] = {
        {"gzip", true, false},
        {"gzip, deflate, br, zstd", true, true},
        {"br;q=1.0, gzip;q=0.8", true, true},
        {"*", true, true},
        {"gzip;q=0", false, false},
        {"br", false, true},
        {"gzip, br;q=0", true, false},
        {"", false, false},
        {"x-gzip-not, brotli", false, false},
        {"identity", false, false},
    };
    for (const Encodings& e : encodings) {
        EXPECT_EQ(acceptsEncoding(e.header, "gzip"), e.gzip) << e.header;
        EXPECT_EQ(acceptsEncoding(e.header, "br"), e.brotli) << e.header;
    }
}

TEST(Site, APagesInlineScriptsAndStylesAreAllowedByTheirHashesAndNothingElseIs) {
    // The single quotes belong to the values, since a content security policy writes its hash
    // sources in quotes.
    const std::string go = "'sha256-5KYv+PUboo5h+0+YAtGRPbwv5d/QxzHslP4YGnUaxRw='";     // go()
    const std::string style = "'sha256-7yqHVAesot11p6HczDsgKRipvI5UPgs97z80zNXlans='";  // b{}
    const std::string lines = "'sha256-fhj3NzEbLcOy8mndeDlrA1HxT7Zu+oefdoyyMYGIPHg='";  // a\nb
    struct Case {
        const char* html;
        std::vector<std::string> scripts;
    };
    // A browser turns CR LF and lone CR into LF before it hashes a script, so the three spellings
    // of the two-line script must give one hash; otherwise the policy would block the page's own
    // code. Scripts with a src attribute need no hash, but data-src is not src. An element that is
    // never closed yields nothing, and a repeated script is listed again.
    const Case cases[] = {
        {"<script>go()</script>", {go}},
        {"<SCRIPT>go()</Script>", {go}},
        {"<script type=\"text/javascript\">go()</script><script>a\nb</script>", {go, lines}},
        {"<script>a\r\nb</script><script>a\rb</script>", {lines, lines}},
        {"<script src=\"page.js\"></script>", {}},
        {"<script async src=page.js></script>", {}},
        {"<script data-src=\"x\">go()</script>", {go}},
        {"<scripts>go()</scripts>", {}},
        {"<script>go()", {}},
        {"<script", {}},
        {"<p>no code</p>", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inlineSources(c.html, "script"), c.scripts) << c.html;
    EXPECT_EQ(inlineSources("<style>b{}</style><script>go()</script>", "style"),
              std::vector<std::string>{style});

    const std::string policy = sitePolicy("<style>b{}</style><script>go()</script>");
    // The semicolon in the searched text shows that the directive ends right after the hash, with
    // no further source allowed. 'wasm-unsafe-eval' lets the page compile WebAssembly without
    // opening eval to JavaScript.
    EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval' " + go + ";"), std::string::npos)
        << policy;
    EXPECT_NE(policy.find("style-src 'self' " + style + ";"), std::string::npos) << policy;
    const std::string plain = sitePolicy("");
    EXPECT_NE(plain.find("script-src 'self' 'wasm-unsafe-eval';"), std::string::npos) << plain;
    EXPECT_NE(plain.find("style-src 'self';"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("unsafe-inline"), std::string::npos) << plain;
}

TEST(RateLimits, ABurstThenThePaceForEachClientApart) {
    RateLimiter limiter({6, 3});  // one every 10 s, three at once
    // Times are passed to the limiter, so the test moves the clock by hand and never sleeps.
    const auto start = RateLimiter::Clock::now();
    for (int at = 0; at < 3; ++at)
        EXPECT_TRUE(limiter.admit("192.0.2.1", start).allowed) << at;
    const Admission refused = limiter.admit("192.0.2.1", start);
    EXPECT_FALSE(refused.allowed);
    // Six a minute is one every 10 seconds, and with the burst of three spent at the same instant
    // the full 10 seconds remain. At 9 seconds the client is therefore still refused.
    EXPECT_EQ(refused.retryAfterSeconds, 10);
    EXPECT_TRUE(limiter.admit("192.0.2.2", start).allowed) << "another client";
    EXPECT_FALSE(limiter.admit("192.0.2.1", start + std::chrono::seconds(9)).allowed);
    EXPECT_TRUE(limiter.admit("192.0.2.1", start + std::chrono::seconds(20)).allowed);
    EXPECT_FALSE(limiter.admit("192.0.2.1", start + std::chrono::seconds(20)).allowed);
}

TEST(RateLimits, KeepABoundedNumberOfClients) {
    // Every client arrives at the same instant with its one request unspent, so all are admitted,
    // yet at most 100 are remembered. None has had time to regain its allowance, so the limiter
    // must be able to drop clients that are not idle.
    RateLimiter limiter({1, 1}, 100);
    const auto start = RateLimiter::Clock::now();
    for (int client = 0; client < 1000; ++client)
        EXPECT_TRUE(limiter.admit("10.0.0." + std::to_string(client), start).allowed);
    EXPECT_LE(limiter.clientsKept(), 100u);
    EXPECT_GT(limiter.clientsKept(), 0u);
}

TEST(Refusals, EachFaultHasItsReason) {
    const std::pair<VerdictFault, const char*> faults[] = {
        {VerdictFault::NotARecording, "not a recording: cut short"},
        {VerdictFault::Unproven, "not proven: cut short"},
        {VerdictFault::OtherRules, "made by another game: cut short"},
        {VerdictFault::OtherData, "made with other data files: cut short"},
        {VerdictFault::Diverges, "the replay diverges from the recording: cut short"},
        {VerdictFault::Incomplete, "the recording is incomplete: its program did not end: cut"},
        {VerdictFault::TooLong, "too long: cut short"},
    };
    // Gathers the code of each fault; the set drops duplicates, so its size equals the number of
    // faults only if no two share a code.
    std::set<std::string> codes;
    for (const auto& [fault, reason] : faults) {
        ReplayVerdict verdict;
        verdict.fault = fault;
        verdict.reason = "cut short";
        const std::optional<Refusal> refusal = verdictRefusal(verdict);
        ASSERT_TRUE(refusal) << reason;
        EXPECT_TRUE(refusal->message.starts_with(reason)) << reason;
        EXPECT_EQ(refusal->code, verdictCode(fault));
        codes.insert(refusal->code);
    }
    // Each fault its own code.
    EXPECT_EQ(codes.size(), std::size(faults));
    // A verdict as it is first made carries no fault and therefore no refusal.
    EXPECT_EQ(verdictRefusal(ReplayVerdict{}), std::nullopt);
}

TEST(Entries, HaveTheBoardsFields) {
    // The row is filled by position, so a field added to GameRow before the last one shifts the
    // values after it. 86,400,123 milliseconds are one day and 123 milliseconds after the epoch,
    // which gives the date expected below, and 123.45678 seconds are rounded to three decimals,
    // 123.457.
    GameRow game{7, "Ada", 3, 41, 123.45678, 86'400'123, "ab", "skyward 1.0.0", false, {}};
    const nlohmann::json entry = entryJson(game, 2);
    EXPECT_EQ(entry["id"], 7);
    EXPECT_EQ(entry["name"], "Ada");
    EXPECT_EQ(entry["round"], 3);
    EXPECT_EQ(entry["progress"], 41);
    EXPECT_DOUBLE_EQ(entry["playSeconds"].get<double>(), 123.457);
    EXPECT_EQ(entry["rank"], 2);
    EXPECT_EQ(entry["submittedAt"], "1970-01-02T00:00:00.123Z");
    EXPECT_EQ(entry["recording"], "/api/games/7/recording");
    // A game without a daily date still has the key, with null as its value, so a reader of the
    // entry need not test whether it is there.
    EXPECT_EQ(entry["daily"], nullptr);
    game.dailyDate = "2027-01-05";
    EXPECT_EQ(entryJson(game, 2)["daily"], "2027-01-05");
    // The comparison is with the exact text, so the order of the keys counts as well as the
    // escaped quotes.
    EXPECT_EQ(errorJson({"quoted", "a \"quoted\" reason"}),
              R"({"code":"quoted","error":"a \"quoted\" reason"})");
}

TEST(Migrations, AreNumberedAndSpelledForEachDatabase) {
    for (const SqlDialect dialect : {SqlDialect::Sqlite, SqlDialect::Postgres}) {
        const std::vector<Migration> steps = migrations(dialect);
        ASSERT_EQ(int(steps.size()), latestSchemaVersion());
        for (size_t at = 0; at < steps.size(); ++at) {
            // Versions run from 1 without gaps and in list order, so the step at index 0 is
            // version 1 and the last one equals latestSchemaVersion().
            EXPECT_EQ(steps[at].version, int(at + 1));
            // No statement may hold an opening brace in its final form, so a new one that truly
            // needs a brace, such as a JSON default, would fail here.
            for (const std::string& statement : steps[at].statements)
                EXPECT_EQ(statement.find('{'), std::string::npos) << statement;
        }
    }
    // The third statement of the first step must use each database's own type for binary data. It
    // is picked by its index, so putting another statement before it would break both checks.
    EXPECT_NE(migrations(SqlDialect::Sqlite)[0].statements[2].find("BLOB"), std::string::npos);
    EXPECT_NE(migrations(SqlDialect::Postgres)[0].statements[2].find("BYTEA"), std::string::npos);
}

}  // namespace
