// board_client_test.cpp -- the skyward command and the score board: the board printed from a
// real skyward-server, a board that answers badly, and no request at all without a board
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/http_client.h"
#include "tests/recordings.h"
#include "tests/server/canned_server.h"
#include "tests/server/server_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string testName() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "-" + test->name();
}

// The test's own board on a SQLite file in `folder` (a fresh one when empty), taking
// `gamesPerMinute` from a client, on `listen` when given.
struct Board {
    explicit Board(const std::string& gamesPerMinute = "100000", const std::string& listen = "",
                   const std::string& folder = "")
        : database((folder.empty() ? scratchFolder(testName()) : folder) + "/board.sqlite"),
          server(arguments(gamesPerMinute, listen)) {}
    std::vector<std::string> arguments(const std::string& gamesPerMinute,
                                       const std::string& listen) const {
        std::vector<std::string> all = {"--database",
                                        database,
                                        "--site",
                                        dataFolder(),
                                        "--games-per-minute",
                                        gamesPerMinute,
                                        "--sessions-per-minute",
                                        "100000"};
        if (!listen.empty())
            all.insert(all.end(), {"--listen", listen});
        return all;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
    // A game of `variant` on the board under `name`.
    json add(int variant, const std::string& name) {
        const std::string recording = shortGame(variant);
        const ReplayVerdict verdict = verdictOf(recording);
        const std::string session = sessionLasting(
            server, database, verdict.lastClock - verdict.firstClock + 0.5, recording);
        httplib::Client client = server.client();
        const httplib::Result answer = submit(client, session, name, recording);
        if (!answer || answer->status != 201)
            throw std::runtime_error("the game did not go on the board");
        return json::parse(answer->body);
    }

    std::string database;
    ServerProcess server;
};

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// `program` run with `arguments` (a shell's words) and `environment` (NAME=value words) in a
// folder of the test's own with the data files, HOME and the XDG folders there too.
ProgramRun runInFolder(const std::string& program, const std::string& arguments,
                       const std::string& environment) {
    const std::string folder = scratchFolder(testName() + "-run");
    for (const fs::directory_entry& entry : fs::directory_iterator(dataFolder())) {
        const std::string name = entry.path().filename().string();
        if (name == "title.gif" || name.ends_with(".put"))
            fs::copy_file(entry.path(), fs::path(folder) / name);
    }
    const std::string command = "cd '" + folder + "' && HOME='" + folder +
                                "' XDG_CONFIG_HOME= XDG_DATA_HOME= " + environment + " " + program +
                                " " + arguments + " 2>'" + folder + "/err'";
    ProgramRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        run.out.append(chunk, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = readFile(folder + "/err");
    return run;
}

// The skyward program run so.
ProgramRun runSkyward(const std::string& arguments, const std::string& environment = "") {
    return runInFolder("'" SKYWARD_BINARY "'", arguments, environment);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(BoardTop, ABoardOfAFewEntriesIsAnAlignedTable) {
    Board board;
    const json first = board.add(1, "Ada");
    const json second = board.add(2, "Grace Hopper");
    const json third = board.add(3, "Lin");
    for (const char* period : {"", "all", "day", "week"}) {
        const ProgramRun run = runSkyward("--board " + board.url() + " --top " + period);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> lines = linesOf(run.out);
        ASSERT_EQ(lines.size(), 4u) << run.out;
        const size_t nameColumn = lines[0].find("name");
        ASSERT_EQ(lines[0].rfind("rank", 0), 0u) << lines[0];
        for (size_t at = 1; at < lines.size(); ++at) {
            // The id is the last, right-aligned column: every row is as long as the heading.
            EXPECT_EQ(lines[at].size(), lines[0].size()) << lines[at];
            EXPECT_EQ(lines[at].find_first_not_of(' '), 4 - std::to_string(at).size());
            EXPECT_NE(lines[at].find_first_not_of(' ', nameColumn), std::string::npos);
            EXPECT_NE(lines[at][nameColumn], ' ') << lines[at];
        }
        // The board's order, each row with its own entry's figures.
        std::vector<json> entries = {first, second, third};
        for (const json& entry : entries) {
            const std::string& row = lines.at(size_t(entry["rank"].get<int>()));
            EXPECT_EQ(row.substr(nameColumn, entry["name"].get<std::string>().size()),
                      entry["name"].get<std::string>());
            EXPECT_TRUE(row.ends_with("  " + std::to_string(entry["id"].get<int64_t>()))) << row;
            EXPECT_NE(row.find(std::to_string(entry["progress"].get<int>()) + "%"),
                      std::string::npos)
                << row;
        }
    }
}

TEST(BoardTop, JsonIsTheServersAnswerAsItCame) {
    Board board;
    board.add(1, "Ada");
    httplib::Client client = board.server.client();
    for (const char* period : {"all", "week"}) {
        const httplib::Result direct =
            client.Get("/api/board?period=" + std::string(period) + "&limit=100");
        ASSERT_TRUE(direct && direct->status == 200);
        const ProgramRun run =
            runSkyward("--board " + board.url() + "/api/ --top " + period + " --json");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, direct->body + "\n");
    }
}

TEST(BoardTop, EachBadAnswerIsAClearMessage) {
    struct Case {
        const char* what;
        std::string reply;
        const char* message;
    };
    const std::string large(10 << 20, '[');
    const std::string entry = R"({"entries":[{"id":1,"name":"A"}]})";
    const Case cases[] = {
        {"junk", httpReply(200, "<html>the board</html>", "text/html"),
         "the board's answer is not what a board says (HTTP 200, not a JSON object)"},
        {"10 MB", httpReply(200, large), "the answer is larger than 1048576 bytes"},
        {"10 MB of unsaid length",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + large,
         "the answer is larger than 1048576 bytes"},
        {"nothing at all", "", "the server closed the connection without answering"},
        {"an empty answer", httpReply(200, ""), "the board answered nothing (HTTP 200)"},
        {"a proxy's error page", httpReply(502, "<h1>Bad gateway</h1>", "text/html"),
         "not what a board says (HTTP 502, not a JSON object)"},
        {"a refusal", httpReply(400, R"({"error":"period is day, week or all"})"),
         "the board refused: period is day, week or all"},
        {"no entries", httpReply(200, R"({"period":"all"})"), "no entries"},
        {"a bad entry", httpReply(200, entry), "an entry of the board's answer lacks"},
    };
    for (const Case& c : cases) {
        const CannedServer canned(c.reply);
        for (const char* json : {"", " --json"}) {
            const ProgramRun run = runSkyward("--board " + canned.url() + " --top" + json);
            EXPECT_EQ(run.status, 1) << c.what;
            EXPECT_EQ(run.out, "") << c.what;
            EXPECT_EQ(linesOf(run.err).size(), 1u) << c.what << ": " << run.err;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        }
    }
    const int port = refusingPort();
    const ProgramRun refused =
        runSkyward("--board http://127.0.0.1:" + std::to_string(port) + " --top");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("skyward: http://127.0.0.1:" + std::to_string(port) +
                                    "/api/board?period=all&limit=100: cannot connect",
                                0),
              0u)
        << refused.err;
}

TEST(HttpClient, EveryRequestHasItsTimeAndSizeLimits) {
    const CannedServer silent("", true);
    HttpRequest request;
    request.url = silent.url() + "/api/board";
    request.timeoutSeconds = 1;
    const Result<HttpAnswer> late = fetchUrl(request);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), request.url + ": no answer within 1 s");

    const CannedServer canned(httpReply(200, std::string(1000, 'x')));
    request.url = canned.url();
    request.timeoutSeconds = 30;
    for (const size_t limit : {size_t(999), size_t(1000)}) {
        request.answerLimit = limit;
        const Result<HttpAnswer> answer = fetchUrl(request);
        EXPECT_EQ(answer.ok(), limit == 1000) << limit;
        if (!answer) {
            EXPECT_EQ(answer.error(), request.url + ": the answer is larger than 999 bytes");
        }
    }
    for (const char* url : {"file:///etc/hostname", "gopher://127.0.0.1/", "http://[::1"}) {
        request.url = url;
        EXPECT_FALSE(fetchUrl(request)) << url;
    }
}

// A headless game (a round flown, game over) played with `arguments` in `folder`, HOME and the
// XDG folders there.
ProgramRun headlessGame(const std::string& folder, const std::string& arguments) {
    std::ofstream(folder + "/script") << shortGameScript;
    return runSkyward("--headless --script '" + folder + "/script' " + arguments,
                      "XDG_DATA_HOME='" + folder + "/data'");
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BoardGames, AGameTheBoardCannotTakeNowIsKeptAndSentAtTheNextStart) {
    const std::string folder = scratchFolder(testName() + "-player");
    const std::string pending = folder + "/data/skyward/pending";
    std::string session;
    int port = 0;
    {
        // One game a client a hundred minutes: the first game takes it, the player's is too many.
        Board busy("0.01", "", folder);
        port = busy.server.port();
        busy.add(1, "Ada");
        const ProgramRun run = headlessGame(folder, "--board " + busy.url() + " --name Lin");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("The board cannot take it now: too many requests"),
                  std::string::npos)
            << run.out;
        const std::vector<std::string> kept = filesIn(pending);
        ASSERT_EQ(kept.size(), 2u) << run.out;
        session = fs::path(kept[0]).stem().string();
        EXPECT_EQ(kept[0], session + ".json");
        EXPECT_EQ(kept[1], session + ".rec");
        // The test plays faster than any player: the session is made to have lasted the game.
        const ReplayVerdict verdict = verdictOf(readFile(pending + "/" + session + ".rec"));
        executeSql(
            busy.database,
            "UPDATE sessions SET started_at = ended_at - " +
                std::to_string(int64_t((verdict.lastClock - verdict.firstClock + 0.5) * 1000)) +
                " WHERE id = '" + session + "'");
    }
    Board board("100000", "127.0.0.1:" + std::to_string(port), folder);
    // A start without a board, or with another, leaves the game kept.
    headlessGame(folder, "");
    const CannedServer other(httpReply(503, R"({"error":"busy"})"));
    headlessGame(folder, "--board " + other.url() + " --name Lin");
    ASSERT_EQ(filesIn(pending).size(), 2u);
    const ProgramRun next = headlessGame(folder, "--board " + board.url() + " --name Lin");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.out.find("On the board: round 1, "), std::string::npos) << next.out;
    EXPECT_NE(next.out.find("Share it: " + board.url() + "/?watch="), std::string::npos)
        << next.out;
    EXPECT_EQ(filesIn(pending), std::vector<std::string>{});
    httplib::Client client = board.server.client();
    const httplib::Result top = client.Get("/api/board?period=all");
    ASSERT_TRUE(top && top->status == 200);
    const json entries = json::parse(top->body)["entries"];
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0]["name"] == "Lin" || entries[1]["name"] == "Lin") << top->body;
}

TEST(BoardGames, TheNameIsAskedOnATerminalAndNeverGuessed) {
    const std::string folder = scratchFolder(testName() + "-player");
    const std::string pending = folder + "/data/skyward/pending";
    Board busy("0.01", "", folder);
    busy.add(1, "Ada");
    // No name and no terminal: not sent, nothing kept.
    const ProgramRun unnamed = headlessGame(folder, "--board " + busy.url());
    EXPECT_NE(unnamed.out.find("Not sent to the board: it wants a name"), std::string::npos)
        << unnamed.out;
    EXPECT_EQ(filesIn(pending), std::vector<std::string>{});
    // On a terminal (script's), the name typed there; the busy board keeps the game under it.
    std::ofstream(folder + "/script") << shortGameScript;
    std::ofstream(folder + "/answer") << "Grace H\n";
    const ProgramRun asked =
        runInFolder("script",
                    "-qec \"'" SKYWARD_BINARY "' --headless --script '" + folder +
                        "/script' --board " + busy.url() + "\" /dev/null < '" + folder + "/answer'",
                    "XDG_DATA_HOME='" + folder + "/data'");
    EXPECT_NE(asked.out.find("Your name on the score board"), std::string::npos) << asked.out;
    const std::vector<std::string> kept = filesIn(pending);
    ASSERT_EQ(kept.size(), 2u) << asked.out;
    EXPECT_EQ(json::parse(readFile(pending + "/" + kept[0]))["name"], "Grace H");
}

TEST(BoardGames, KeptGamesThatCanNoLongerCountAreLetGo) {
    Board board;
    const std::string folder = scratchFolder(testName() + "-player");
    const std::string pending = folder + "/data/skyward/pending";
    fs::create_directories(pending);
    const std::string recording = shortGame(4);
    const auto keep = [&](const std::string& session, int64_t expiresAt) {
        std::ofstream(pending + "/" + session + ".rec", std::ios::binary) << recording;
        std::ofstream(pending + "/" + session + ".json") << json{
            {"board", board.url() + "/api/"},
            {"session", session},
            {"name", "Ada"},
            {"expiresAt", expiresAt}}.dump();
    };
    const int64_t now = int64_t(std::time(nullptr));
    keep(std::string(32, 'a'), now - 1);
    keep(std::string(32, 'b'), now + 3600);
    // Not a kept game: left alone.
    std::ofstream(pending + "/notes.json") << "{}";
    const ProgramRun run = headlessGame(folder, "--board " + board.url() + " --name Ada");
    EXPECT_NE(run.out.find("not sent in time: its session has expired"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Not on the board: session unknown."), std::string::npos) << run.out;
    EXPECT_EQ(filesIn(pending), std::vector<std::string>{"notes.json"});
}

TEST(BoardGames, ABoardThatAnswersBadlyKeepsNothing) {
    struct Case {
        const char* what;
        std::string reply;
        const char* message;
    };
    const Case cases[] = {
        {"junk", httpReply(200, "junk", "text/plain"), "not what a board says"},
        {"10 MB", httpReply(201, std::string(10 << 20, ' ')), "larger than 1048576 bytes"},
        {"nothing at all", "", "closed the connection without answering"},
        {"busy", httpReply(503, R"({"error":"busy"})"), "the board opened no session: busy"},
        {"a session without its id", httpReply(201, R"({"expiresInSeconds":60})"),
         "the board's session lacks its id"},
        {"a bad clock",
         httpReply(201, R"({"session":")" + std::string(32, 'c') +
                            R"(","expiresInSeconds":60,"clock":"25:00:00.00"})"),
         "the board's session clock is not HH:MM:SS.cc: 25:00:00.00"},
    };
    for (const Case& c : cases) {
        const CannedServer canned(c.reply);
        const std::string folder = scratchFolder(testName() + "-player");
        const ProgramRun run = headlessGame(folder, "--board " + canned.url() + " --name Ada");
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
        EXPECT_EQ(run.out.rfind("This game cannot go on the board: ", 0), 0u) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.what << ": " << run.out;
        EXPECT_EQ(filesIn(folder + "/data/skyward/pending"), std::vector<std::string>{}) << c.what;
    }
    // The session opens, but its end and the game's sending meet junk: a refusal, not kept.
    const CannedServer opens(
        httpReply(201, R"({"session":")" + std::string(32, 'd') + R"(","expiresInSeconds":60})"));
    const std::string folder = scratchFolder(testName() + "-player");
    const ProgramRun run = headlessGame(folder, "--board " + opens.url() + " --name Ada");
    EXPECT_NE(run.out.find("its session did not end"), std::string::npos) << run.out;
    EXPECT_EQ(filesIn(folder + "/data/skyward/pending"), std::vector<std::string>{});
}

// The first time of day the recording at `path` read.
double firstTimeOfDay(const std::string& path) {
    const Recording recording = readRecordingFile(path);
    for (const RecordedCall& call : recording.calls) {
        if (call.kind == RecordedKind::TimeOfDay)
            return call.value;
    }
    return -1;
}

TEST(BoardGames, TheSessionsClockIsTheGamesTimeOfDay) {
    const std::string session =
        R"({"session":")" + std::string(32, 'e') + R"(","expiresInSeconds":60)";
    struct Case {
        std::string answer;
        double timeOfDay;
    };
    const Case cases[] = {
        {session + R"(,"clock":"23:59:50.25"})", 86390.25},
        {session + R"(,"clock":"00:00:00.00"})", 0},
        {session + "}", 12 * 3600},
    };
    for (const Case& c : cases) {
        const CannedServer canned(httpReply(201, c.answer));
        const std::string folder = scratchFolder(testName() + "-player");
        headlessGame(folder, "--board " + canned.url() + " --record '" + folder + "/game.rec'");
        EXPECT_DOUBLE_EQ(firstTimeOfDay(folder + "/game.rec"), c.timeOfDay) << c.answer;
    }
}

// The lines of the connection counter's log of a run: one for each connect to an IP address.
struct CountedRun {
    ProgramRun run;
    int connections = 0;
};

CountedRun countedRun(const std::string& arguments, const std::string& settings = "") {
    const std::string folder = scratchFolder(testName() + "-counted");
    if (!settings.empty()) {
        fs::create_directories(folder + "/config/skyward");
        std::ofstream(folder + "/config/skyward/settings") << settings;
    }
    const std::string log = folder + "/connections";
    std::ofstream(folder + "/script") << "wait 0.5\nkey a\nwait 0.5\nkey Enter\nwait 1\n"
                                         "key Escape\nwait 1\nkey Enter\nwait 0.5\n";
    CountedRun counted;
    const std::string script = " --script '" + folder + "/script'";
    counted.run = runSkyward(
        arguments.starts_with("--headless") ? arguments + script : arguments,
        "LD_PRELOAD='" SKYWARD_CONNECTION_COUNTER "' SKYWARD_CONNECTIONS_LOG='" + log +
            "' XDG_CONFIG_HOME='" + folder + "/config' " + "ASAN_OPTIONS=verify_asan_link_order=0");
    counted.connections = int(linesOf(readFile(log)).size());
    return counted;
}

TEST(BoardPrivacy, NoBoardNoRequest) {
    const CannedServer canned(httpReply(503, R"({"error":"busy"})"));
    const std::string settings = "board = " + canned.url() + "\n";
    // The counter counts: a board named, on the command line or in the settings, is asked.
    EXPECT_GT(countedRun("--board " + canned.url() + " --top").connections, 0);
    EXPECT_GT(countedRun("--top", settings).connections, 0);
    EXPECT_GT(countedRun("--headless --name Ada", settings).connections, 0);
    const int asked = canned.connections();
    EXPECT_GT(asked, 0);
    // No board, or --board none over the settings': not one connection.
    for (const auto& [arguments, withSettings] :
         {std::pair{"--headless", ""}, std::pair{"--headless --board none", settings.c_str()},
          std::pair{"--headless --name Ada", ""}}) {
        const CountedRun counted = countedRun(arguments, withSettings);
        EXPECT_EQ(counted.run.status, 0) << arguments << ": " << counted.run.err;
        EXPECT_EQ(counted.connections, 0) << arguments;
    }
    EXPECT_EQ(canned.connections(), asked);
}

}  // namespace
