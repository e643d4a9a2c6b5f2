// api_test.cpp -- the API end to end through real HTTP: a real game verified and ranked, every
// reason to refuse one from a real file, the board's order and periods, removal, and the
// limits that keep a client from taking the server down
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "recording/recording_file.h"
#include "tests/recordings.h"
#include "tests/server/server_support.h"

namespace {

using nlohmann::json;

// Board hands this to the server through its environment, and the removal test sends it, whole and
// altered, in its Authorization headers. That test also searches the server's output for it, so it
// must be a text that would not turn up there by chance.
constexpr const char* adminToken = "a-token-for-the-tests-only";

// The test's own server on a fresh SQLite file.
struct Board {
    // With `withToken` false the server gets an empty environment map, so it runs with no admin
    // token set. `arguments` are moved through withArguments(), which puts the common options in
    // front of them.
    explicit Board(std::vector<std::string> arguments = {}, bool withToken = true)
        : database(scratchFolder(testName()) + "/board.sqlite"),
          server(withArguments(std::move(arguments)),
                 withToken ? std::map<std::string, std::string>{{"SKYWARD_ADMIN_TOKEN", adminToken}}
                           : std::map<std::string, std::string>{}) {}

    // Static because the initializer list calls it before any member exists. It needs a running
    // test, since gtest gives a null test info outside one. Two Boards in the same test get the
    // same name, so tests that need several put each in a block of its own.
    static std::string testName() {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        return std::string(test->test_suite_name()) + "-" + test->name();
    }
    // Puts the common options before the test's own. The rates a minute are raised to 100000 so
    // that tests which open many sessions are not refused for it; the test of the limits starts a
    // second server with low ones instead. It reads `database`, which must already be set.
    std::vector<std::string> withArguments(std::vector<std::string> arguments) const {
        // A busy machine may take longer than a client on the network is given to send a
        // recording of a few MB.
        arguments.insert(arguments.begin(),
                         {"--database", database, "--site", dataFolder(), "--sessions-per-minute",
                          "100000", "--games-per-minute", "100000", "--request-seconds", "600"});
        return arguments;
    }

    // A session that lasted as long as the recording's play, and a little more.
    std::string sessionFor(const std::string& recording) {
        // The replay gives the clock's first and last readings, and their difference is the play.
        // A clock running from 10 to 14 gives a session of 4.5 seconds. The half second keeps the
        // session from being shorter than the play, which the server refuses as a clock that ran
        // faster.
        const ReplayVerdict verdict = verdictOf(recording);
        return sessionLasting(server, database, verdict.lastClock - verdict.firstClock + 0.5,
                              recording);
    }
    // Opens a new session at each call, so sending one recording twice through here tests the
    // recording and not a used session. It returns the answer unchecked, as some callers expect a
    // refusal.
    httplib::Result submitted(const std::string& recording, const std::string& name = "Ada") {
        httplib::Client client = server.client();
        return submit(client, sessionFor(recording), name, recording);
    }
    // Uses EXPECT because gtest's ASSERT macros need a function that returns void. Without an
    // answer it returns a null json, so the failure is reported here and the caller goes on.
    json boardOf(const std::string& query) {
        httplib::Client client = server.client();
        const httplib::Result answer = client.Get(("/api/board?" + query).c_str());
        EXPECT_TRUE(answer && answer->status == 200) << query;
        return answer ? json::parse(answer->body) : json();
    }

    // Must stay declared before `server`: members are built in this order, and the server's
    // arguments are made from this path.
    std::string database;
    ServerProcess server;
};

// The refusal's text; every refusal has a stable code beside it, in lower_snake_case.
std::string errorOf(const httplib::Result& answer) {
    // Failures come back as text, so a caller comparing with the expected reason fails with
    // something readable in its message.
    if (!answer)
        return "no answer";
    // With exceptions turned off, a body that is not JSON gives a discarded value. That is not an
    // object, so it falls into the branch below and does not throw.
    const json body = json::parse(answer->body, nullptr, false);
    if (!body.is_object() || !body.contains("error"))
        return "not an error: " + answer->body;
    // The set allows lower-case letters and underscores only: a digit, a hyphen or a capital in a
    // code fails here. As this check sits in the helper, a test that reads a refusal's text checks
    // its code too.
    EXPECT_TRUE(body.contains("code") && body["code"].is_string() &&
                !body["code"].get<std::string>().empty() &&
                body["code"].get<std::string>().find_first_not_of("abcdefghijklmnopqrstuvwxyz_") ==
                    std::string::npos)
        << answer->body;
    return body["error"].get<std::string>();
}

// Recordings travel through the tests as strings holding raw bytes, zeros included. This and
// textOf() copy them one for one, with no change of encoding, for the functions that take byte
// vectors.
std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}
std::string textOf(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Follows one game through its whole life: recorded, tried before its session ends, accepted, read
// back through each address that shows it, and sent a second time. The steps build on each other,
// so most of the early checks are ASSERTs.
TEST(Api, ARealGameIsVerifiedRankedAndServedInAWholeSession) {
    Board board;
    httplib::Client client = board.server.client();
    const std::string recording = shortGame(1);
    const ReplayVerdict verdict = verdictOf(recording);
    ASSERT_EQ(verdict.fault, VerdictFault::None) << verdict.reason;
    const double play = verdict.lastClock - verdict.firstClock;
    // The test sleeps for this play in real time below, so it takes more than three seconds to
    // run.
    ASSERT_GT(play, 3);
    // Taken once the server has answered, the session's start is no later than this: however
    // slow the answer, the session lasts the play and a little more.
    const std::string session = newSession(board.server);
    const auto sessionStart = std::chrono::steady_clock::now();
    // The game was recorded first: its ticket is set to where its clock started.
    executeSql(board.database,
               "UPDATE sessions SET ticket = " + std::to_string(clockStartOf(recording)) +
                   " WHERE id = '" + session + "'");

    // Before its end the session takes no game.
    EXPECT_EQ(errorOf(submit(client, session, "Ada", recording)).find("session not ended"), 0u);
    // The program runs as long as its recording says, then ends its session.
    std::this_thread::sleep_until(sessionStart + std::chrono::duration<double>(play + 0.3));
    // Ending works once: the second call must answer 409, so a client cannot move the end of a
    // session that has already ended.
    const httplib::Result ended = client.Post(("/api/sessions/" + session + "/end").c_str());
    ASSERT_TRUE(ended && ended->status == 200);
    EXPECT_EQ(client.Post(("/api/sessions/" + session + "/end").c_str())->status, 409);

    // The spaces around the name are there on purpose. The entry must hold the trimmed name, while
    // the space and the full stop inside it stay.
    const httplib::Result answer = submit(client, session, "  Ada L.  ", recording);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 201) << answer->body;
    const json entry = json::parse(answer->body);
    EXPECT_EQ(entry["name"], "Ada L.");
    EXPECT_EQ(entry["round"], verdict.round);
    EXPECT_EQ(entry["progress"], verdict.progress);
    // Compared within a millisecond, since the number passes through the server and through JSON
    // text; the round and progress must match exactly.
    EXPECT_NEAR(entry["playSeconds"].get<double>(), play, 0.001);
    EXPECT_EQ(entry["rank"], 1);
    const int64_t id = entry["id"];
    EXPECT_EQ(answer->get_header_value("Location"), "/api/games/" + std::to_string(id));

    const httplib::Result shown = client.Get(("/api/games/" + std::to_string(id)).c_str());
    ASSERT_TRUE(shown && shown->status == 200);
    // The whole object is compared, rank included, so the answer to a submission and the later
    // reading of the game must have the same fields and values.
    EXPECT_EQ(json::parse(shown->body), entry);
    const httplib::Result file =
        client.Get(("/api/games/" + std::to_string(id) + "/recording").c_str());
    ASSERT_TRUE(file && file->status == 200);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binary recordings when they
    // differ.
    EXPECT_TRUE(file->body == recording) << "the recording served is not the one sent";
    EXPECT_EQ(file->get_header_value("Content-Type"), "application/octet-stream");
    const json all = board.boardOf("period=all");
    ASSERT_EQ(all["entries"].size(), 1u);
    EXPECT_EQ(all["entries"][0], entry);
    EXPECT_EQ(board.boardOf("period=day")["entries"][0]["id"], id);

    // The same recording sent again is the same entry, whatever session it comes with.
    const httplib::Result again = board.submitted(recording, "Someone");
    // A repeat answers 200 where a new game answers 201. The id and the first sender's name stay,
    // so sending someone's recording again cannot rename the entry, and the board still holds one.
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(json::parse(again->body)["id"], id);
    EXPECT_EQ(json::parse(again->body)["name"], "Ada L.");
    EXPECT_EQ(board.boardOf("")["entries"].size(), 1u);
    EXPECT_EQ(client.Get("/api/games/999")->status, 404);
    EXPECT_EQ(client.Get("/api/games/999/recording")->status, 404);
    EXPECT_EQ(client.Get("/api/nothing")->status, 404);
}

// A recording of deflated records that inflate far past what a reader takes: the same clock
// reading, a byte each, over and over.
std::string inflateBomb(const std::string& real) {
    // Only the header's origin is taken from the real recording, so the file starts like one this
    // game made and the reader gets as far as the chunks.
    const Recording parsed = parseRecording(bytesOf(real)).value();
    std::vector<uint8_t> bytes = recordingHeader(parsed.header.origin);
    RecordingEncoder encoder = makeRecordingEncoder();
    // The first reading goes out in a chunk of its own, so that the encoder already knows this
    // reading when the same one is encoded next. That second record is the short one, and it stays
    // true however often it is repeated.
    encodeMonotonic(encoder, 1);
    const std::vector<uint8_t> first = takeChunk(encoder);
    bytes.insert(bytes.end(), first.begin(), first.end());
    encodeMonotonic(encoder, 1);
    // Read straight from `pending`, before takeChunk() packs it, to have the record's plain bytes
    // to copy.
    const std::vector<uint8_t> sameReading = encoder.pending;
    // Each chunk's records under a MiB, 300 of them: more than the reader takes in all.
    std::vector<uint8_t> records;
    // The bound is 1048576 - 65536 = 983040 bytes. With a record of one byte the loop stops at
    // 983039, so 300 chunks inflate to 294911700 bytes, about 281 MiB, though no single chunk
    // reaches a MiB.
    while (records.size() + sameReading.size() < (1u << 20) - (1u << 16))
        records.insert(records.end(), sameReading.begin(), sameReading.end());
    for (int chunk = 0; chunk < 300; ++chunk) {
        // Set again for each chunk, since takeChunk() takes what is pending. Equal bytes deflate
        // to very little, which keeps the whole file under the 2 MiB that the caller checks.
        encoder.pending = records;
        const std::vector<uint8_t> packed = takeChunk(encoder);
        bytes.insert(bytes.end(), packed.begin(), packed.end());
    }
    return textOf(bytes);
}

// Each case is wrong in one way and must be refused for that reason. The altered recordings are
// prepared first, then one good game is put on the board to have a used session, and then the
// cases run in turn against the same server.
TEST(Api, EveryReasonToRefuseAGameComesFromARealFile) {
    Board board;
    const std::string real = shortGame(2);
    const ReplayVerdict verdict = verdictOf(real);
    ASSERT_EQ(verdict.fault, VerdictFault::None) << verdict.reason;

    // Parsed anew for each altered copy, so that none carries the change made for another.
    Recording otherRules = parseRecording(bytesOf(real)).value();
    otherRules.header.origin.rulesVersion = 2;
    Recording versionOne = parseRecording(bytesOf(real)).value();
    versionOne.header.formatVersion = 1;
    Recording diverging = parseRecording(bytesOf(real)).value();
    // Half the calls are dropped and the rest is marked complete, so that the file is not refused
    // as a cut recording and gets as far as the replay, which then runs out of step.
    diverging.calls.resize(diverging.calls.size() / 2);
    diverging.complete = true;
    std::string title = readFile(dataFolder() + "/title.gif");
    // A GIF has 13 bytes before its global palette, and three for each colour, so this is byte
    // 613, the red of colour 200. One flipped bit keeps the file's size and form: only its content
    // differs. at() throws if the file is shorter.
    title.at(13 + 3 * 200) ^= 0x10;  // one colour of the palette
    const std::string otherData =
        recordGame("other-data", shortGameScript, "12:00:00.00", {{"title.gif", title}});
    // One second over the two hours that are allowed, which are 7200 seconds. The keys after the
    // wait end the game, so the recording is whole and only its length is wrong.
    const std::string tooLong =
        recordGame("too-long", "wait 7201\nkey a\nwait 1\nkey Escape\nwait 1\nkey Enter\n");
    // The fixed seed gives the same junk at each run, so a failure can be repeated.
    std::mt19937 random(21);
    std::string junk(4000, '\0');
    for (char& c : junk)
        c = char(random());
    const std::string bomb = inflateBomb(real);
    // Under the limit on a body's size, so that it is refused for what it inflates to and not with
    // 413 for its length.
    ASSERT_LT(bomb.size(), 2u << 20);

    httplib::Client client = board.server.client();
    // The one game accepted before the cases. Its session is then the used one, and its recording
    // is on the board, so the cases about names and sessions send another recording: a known one
    // could be answered as the entry it already has.
    const std::string usedSession = board.sessionFor(real);
    ASSERT_EQ(submit(client, usedSession, "First", real)->status, 201);
    const std::string another = shortGame(3);
    const double anotherPlay = verdictOf(another).lastClock - verdictOf(another).firstClock;
    // Made with the right length, then both its times are moved four hours back, 14400000 ms. The
    // length stays the same, so only its age can be the reason.
    const std::string expired = board.sessionFor(another);
    executeSql(board.database,
               "UPDATE sessions SET started_at = started_at - 4 * 3600000, "
               "ended_at = ended_at - 4 * 3600000 WHERE id = '" +
                   expired + "'");

    struct Case {
        const char* what;
        std::string recording;
        std::string session;
        std::string name;
        const char* reason;  // how the error begins
    };
    // A session for each case keeps one refusal from affecting the next. Altered recordings get
    // the session of the real one, as a file that cannot be replayed has no play time to measure.
    const auto fresh = [&](const std::string& recording) { return board.sessionFor(recording); };
    // The last two rows bracket the clock check. For a play of 4 seconds, the slowed case has a
    // session of 4 * 1.5 + 6 = 12 seconds and the hurried one 3.6. The recording over two hours
    // comes with a short session and must still be refused as too long, so its length has to be
    // judged before its clock.
    const Case cases[] = {
        {"a cut recording", real.substr(0, real.size() - 3), fresh(real), "Ada", "not a recording"},
        {"another rules version's", textOf(recordingBytes(otherRules, 64)), fresh(real), "Ada",
         "made by another game: made by rules 2 of the game"},
        {"a version 1 rewrite", textOf(recordingBytes(versionOne, 64)), fresh(real), "Ada",
         "not proven: a version 1 recording carries no proof"},
        {"other data's", otherData, fresh(otherData), "Ada", "made with other data files"},
        {"a diverging one", textOf(recordingBytes(diverging, 64)), fresh(real), "Ada",
         "the replay diverges"},
        {"over two hours", tooLong, fresh(real), "Ada", "too long"},
        {"junk", junk, fresh(real), "Ada", "not a recording"},
        {"an inflate bomb", bomb, fresh(real), "Ada", "not a recording"},
        {"an empty body", "", fresh(real), "Ada", "not a recording: the body is empty"},
        {"a bad name", another, fresh(another), "Ada <3", "bad name"},
        {"an empty name", another, fresh(another), " ", "bad name"},
        {"an unknown session", another, std::string(32, 'a'), "Ada", "session unknown"},
        {"a malformed session", another, "'; DROP TABLE games; --", "Ada", "session unknown"},
        {"no session", another, "", "Ada", "session unknown"},
        {"a session not ended", another, newSession(board.server), "Ada", "session not ended"},
        {"a used session", another, usedSession, "Ada", "session already used"},
        {"an expired session", another, expired, "Ada", "session expired"},
        {"a slowed clock", another,
         sessionLasting(board.server, board.database, anotherPlay * 1.5 + 6, another), "Ada",
         "the recording's clock ran slower"},
        {"a hurried clock", another,
         sessionLasting(board.server, board.database, anotherPlay * 0.9, another), "Ada",
         "the recording's clock ran faster"},
    };
    for (const Case& c : cases) {
        const httplib::Result answer = submit(client, c.session, c.name, c.recording);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, 422) << c.what << ": " << answer->body;
        // Zero means the error begins with the reason; the details after it may change. A text
        // found further on, or not at all, fails.
        EXPECT_EQ(errorOf(answer).find(c.reason), 0u) << c.what << ": " << errorOf(answer);
        EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json") << c.what;
    }
    // Of all of them only the first game is on the board, and the tables are whole.
    EXPECT_EQ(board.boardOf("")["entries"].size(), 1u);
    // The recording that the session and name cases sent is now accepted with 201, not 200, so
    // none of those refusals had stored it.
    const httplib::Result fits = submit(client, fresh(another), "Bob", another);
    EXPECT_EQ(fits->status, 201) << fits->body;
}

TEST(Api, TheBoardIsInOrderForEachPeriodAndLimit) {
    Board board;
    std::vector<json> entries;
    // Six different recordings, as a repeated one would answer 200 and fail the check below.
    for (int variant = 10; variant < 16; ++variant) {
        const httplib::Result answer =
            board.submitted(shortGame(variant), "P" + std::to_string(variant));
        ASSERT_TRUE(answer && answer->status == 201) << (answer ? answer->body : "no answer");
        entries.push_back(json::parse(answer->body));
    }
    // The order the server must match: higher round, then higher progress, then shorter play, then
    // lower id. Two games at round 2 and progress 5 with plays of 40 and 50 seconds put the one of
    // 40 first. The id settles full ties, so there is one right order.
    std::sort(entries.begin(), entries.end(), [](const json& a, const json& b) {
        if (a["round"] != b["round"])
            return a["round"] > b["round"];
        if (a["progress"] != b["progress"])
            return a["progress"] > b["progress"];
        if (a["playSeconds"] != b["playSeconds"])
            return a["playSeconds"] < b["playSeconds"];
        return a["id"] < b["id"];
    });
    const json all = board.boardOf("period=all&limit=100")["entries"];
    ASSERT_EQ(all.size(), entries.size());
    for (size_t at = 0; at < entries.size(); ++at) {
        // Ranks are checked against the place and not against the collected entries, whose ranks
        // date from when each was sent and may have moved since.
        EXPECT_EQ(all[at]["id"], entries[at]["id"]) << at;
        EXPECT_EQ(all[at]["rank"], int(at + 1));
    }
    EXPECT_EQ(board.boardOf("limit=2")["entries"].size(), 2u);
    EXPECT_EQ(board.boardOf("limit=2")["entries"][1]["id"], entries[1]["id"]);

    // The best two moved back: two days for the first, ten for the second.
    executeSql(board.database,
               "UPDATE games SET submitted_at = submitted_at - 2 * 86400000 "
               "WHERE id = " +
                   entries[0]["id"].dump());
    // With the ages at two and ten days, the day loses both games and the week only this one: of
    // six entries, four and five remain.
    executeSql(board.database,
               "UPDATE games SET submitted_at = submitted_at - 10 * 86400000 "
               "WHERE id = " +
                   entries[1]["id"].dump());
    const json day = board.boardOf("period=day")["entries"];
    const json week = board.boardOf("period=week")["entries"];
    ASSERT_EQ(day.size(), entries.size() - 2);
    ASSERT_EQ(week.size(), entries.size() - 1);
    // A rank counts within its period: the third game of all time is first of the day.
    EXPECT_EQ(day[0]["id"], entries[2]["id"]);
    EXPECT_EQ(day[0]["rank"], 1);
    EXPECT_EQ(week[0]["id"], entries[0]["id"]);
    EXPECT_EQ(week[1]["id"], entries[2]["id"]);
    EXPECT_EQ(board.boardOf("period=all")["entries"].size(), entries.size());

    httplib::Client client = board.server.client();
    // Limits run from 1 to 100, so 0 and 101 are the nearest refused values. The last one is too
    // large for 32 bits and must be refused, not wrapped round. An empty value is an error, though
    // leaving the parameter out is not.
    for (const char* query : {"period=month", "period=", "limit=0", "limit=101", "limit=-1",
                              "limit=ten", "limit=1000000000000"}) {
        const httplib::Result answer = client.Get((std::string("/api/board?") + query).c_str());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400) << query;
        EXPECT_FALSE(errorOf(answer).starts_with("not an error")) << query;
    }
    EXPECT_EQ(board.boardOf("period=all&limit=100")["entries"].size(), entries.size());
}

// A board of `count` games put in the database as the server would: game `at` has id
// `firstId + at` and round `count - at`, so that it is at place `at + 1`.
void fillBoard(const std::string& database, int count, int64_t firstId) {
    // All the rows go in as one transaction, so the server sees either none of them or the full
    // board, and SQLite commits once.
    std::string sql = "BEGIN;";
    for (int at = 0; at < count; ++at) {
        // The id's digits stand in for a hash: the text only has to be different for each
        // recording, and the game's row names the same one.
        const std::string sha = std::to_string(firstId + at);
        sql += "INSERT INTO recordings (sha256, size, bytes) VALUES ('" + sha + "', 1, x'00');" +
               "INSERT INTO games (id, recording_sha256, name, round, progress, play_seconds, "
               "program_version, submitted_at) VALUES (" +
               std::to_string(firstId + at) + ", '" + sha + "', 'G" + std::to_string(at) + "', " +
               std::to_string(count - at) + ", 5, 10.5, 'skyward 1.0.0', 0);";
    }
    // The board keeps counts by round and by round and progress beside the games, and they must
    // agree with the games table. They are made from all the games in it, so this works on an
    // empty board only.
    sql +=
        "INSERT INTO board_rounds SELECT round, COUNT(*) FROM games GROUP BY round;"
        "INSERT INTO board_progress SELECT round, progress, COUNT(*) FROM games "
        "GROUP BY round, progress;COMMIT;";
    executeSql(database, sql);
}

std::vector<int64_t> ranksOf(const json& entries) {
    std::vector<int64_t> ranks;
    for (const json& entry : entries) {
        // Ties each rank to its game: the one at place 13 was inserted as G12, so a right list of
        // ranks on the wrong entries fails.
        EXPECT_EQ(entry["name"], "G" + std::to_string(entry["rank"].get<int64_t>() - 1));
        ranks.push_back(entry["rank"]);
    }
    return ranks;
}

TEST(Api, TheBoardAroundAGameAndAfterItAndItsIdsToEighteenDigits) {
    Board board;
    // Eighteen digits, the longest id taken.
    constexpr int64_t firstId = 100000000000000000;
    fillBoard(board.database, 30, firstId);
    // Turns a place counted from 1 into an id: place 1 is `firstId` itself, place 30 is `firstId`
    // + 29. `firstId` is constexpr, so the lambda reads it without a capture.
    const auto id = [](int place) { return std::to_string(firstId + place - 1); };
    struct Case {
        std::string query;
        std::vector<int64_t> ranks;
    };
    // The window starts (limit - 1) / 2 places before the game: 15 with limit 5 starts at 13, with
    // limit 4 at 14, and 7 with the default of ten at 3. Near an end it slides to stay full, so 29
    // gives 26 to 30 and not 27 to 31. `after` leaves out the game itself and may return fewer
    // entries or none.
    const Case cases[] = {
        {"around=" + id(15) + "&limit=5", {13, 14, 15, 16, 17}},
        {"around=" + id(15) + "&limit=4", {14, 15, 16, 17}},
        {"around=" + id(1) + "&limit=5", {1, 2, 3, 4, 5}},
        {"around=" + id(2) + "&limit=5", {1, 2, 3, 4, 5}},
        {"around=" + id(30) + "&limit=5", {26, 27, 28, 29, 30}},
        {"around=" + id(29) + "&limit=5", {26, 27, 28, 29, 30}},
        {"around=" + id(7) + "&limit=1", {7}},
        {"around=" + id(7), {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"after=" + id(10) + "&limit=3", {11, 12, 13}},
        {"after=" + id(28) + "&limit=5", {29, 30}},
        {"after=" + id(30), {}},
        {"period=all&after=" + id(1) + "&limit=1", {2}},
        {"limit=1", {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ranksOf(board.boardOf(c.query)["entries"]), c.ranks) << c.query;

    httplib::Client client = board.server.client();
    const httplib::Result shown = client.Get(("/api/games/" + id(30)).c_str());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200);
    EXPECT_EQ(json::parse(shown->body)["rank"], 30);
    // One digit more than the longest id. In a path it is simply a game that is not there; as a
    // board parameter below, the same number is a bad request.
    EXPECT_EQ(client.Get("/api/games/1000000000000000000")->status, 404);

    // A value that cannot be an id, or parameters that do not go together, give 400. A well-formed
    // id with no game gives 404, even at the full eighteen digits.
    const std::pair<std::string, int> refused[] = {
        {"around=abc", 400},
        {"around=", 400},
        {"around=1000000000000000000", 400},
        {"after=-5", 400},
        {"around=" + id(1) + "&after=" + id(2), 400},
        {"period=day&around=" + id(1), 400},
        {"around=999999999999999999", 404},
        {"after=7", 404},
    };
    for (const auto& [query, status] : refused) {
        const httplib::Result answer = client.Get(("/api/board?" + query).c_str());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status) << query;
    }
}

// A build of the same rules replays every entry to its round, progress and play time, beside
// the board that goes on serving; an entry that no longer matches is named with what differs.
TEST(Api, EveryEntryIsReverifiedWhileTheBoardServes) {
    Board board;
    std::vector<std::string> ids;
    for (int variant = 20; variant < 23; ++variant) {
        const httplib::Result answer = board.submitted(shortGame(variant));
        ASSERT_TRUE(answer && answer->status == 201) << (answer ? answer->body : "no answer");
        ids.push_back(json::parse(answer->body)["id"].dump());
    }
    // Used twice, before and after the entries are changed, while the board's server keeps running
    // on the same database.
    const std::vector<std::string> reverify = {"--database", board.database, "--data", dataFolder(),
                                               "--reverify"};
    const CommandRun same = runServerCommand(reverify);
    EXPECT_EQ(same.status, 0) << same.output;
    // The whole output is compared, so a line about any single entry would fail here.
    EXPECT_EQ(same.output, "3 entries replayed, 0 no longer as ranked\n");

    // One column is changed in each game, so that each of the three comparisons has to notice its
    // own difference. The games end in round 1, which is why the report below reads 2 on the board
    // and 1 replayed.
    executeSql(board.database, "UPDATE games SET round = round + 1 WHERE id = " + ids[0]);
    executeSql(board.database, "UPDATE games SET progress = progress - 1 WHERE id = " + ids[1]);
    executeSql(board.database,
               "UPDATE games SET play_seconds = play_seconds - 5 WHERE id = " + ids[2]);
    const CommandRun changed = runServerCommand(reverify);
    EXPECT_EQ(changed.status, 1) << changed.output;
    // Only the start of the progress and play time lines is given, as their numbers depend on the
    // game. The last text is made a std::string because a braced list in a range-for needs all its
    // elements of one type.
    for (const std::string& line :
         {"game " + ids[0] + ": round 2 on the board, 1 replayed\n",
          "game " + ids[1] + ": progress ", "game " + ids[2] + ": play time ",
          std::string("3 entries replayed, 3 no longer as ranked\n")}) {
        EXPECT_NE(changed.output.find(line), std::string::npos) << line << changed.output;
    }
    EXPECT_EQ(board.boardOf("period=all")["entries"].size(), 3u) << "the board served on";
}

// A board filled by this build, then served by a build of the same rules from a changed tree
// (a function renamed in game/): every entry re-verifies, and each is still there to watch, its
// entry and its recording as the page's watch and a share link (?watch=ID) fetch them.
TEST(Api, AnUpgradedServerReverifiesAndServesEveryEntry) {
    // These outlive the block below: the path lets the other build open the same board, and the
    // map keeps what was sent under each id to compare with what comes back.
    std::string database;
    std::map<std::string, std::string> recordings;
    {
        Board board;
        database = board.database;
        for (int variant = 30; variant < 33; ++variant) {
            const std::string recording = shortGame(variant);
            const httplib::Result answer = board.submitted(recording);
            ASSERT_TRUE(answer && answer->status == 201) << (answer ? answer->body : "no answer");
            recordings[json::parse(answer->body)["id"].dump()] = recording;
        }
    }
    const CommandRun reverified = runServerCommand(
        {"--database", database, "--data", dataFolder(), "--reverify"}, SKYWARD_UPGRADED_SERVER);
    EXPECT_EQ(reverified.status, 0) << reverified.output;
    EXPECT_EQ(reverified.output, "3 entries replayed, 0 no longer as ranked\n");

    // Runs with the server's default limits and no admin token, since the test only reads from it.
    const ServerProcess upgraded({"--database", database, "--site", dataFolder()}, {},
                                 SKYWARD_UPGRADED_SERVER);
    httplib::Client client = upgraded.client();
    for (const auto& [id, recording] : recordings) {
        const httplib::Result entry = client.Get(("/api/games/" + id).c_str());
        ASSERT_TRUE(entry && entry->status == 200) << id;
        // The address comes from the entry's own field and is not built from the id, so a wrong
        // link in the entry fails too.
        const httplib::Result file =
            client.Get(json::parse(entry->body)["recording"].get<std::string>());
        ASSERT_TRUE(file && file->status == 200) << id;
        EXPECT_EQ(file->body, recording) << id;
    }
}

TEST(Api, RemovalNeedsTheAdminToken) {
    const std::string recording = shortGame(20);
    {
        // With no token set on the server, removal is off altogether: even the right token gets
        // 403, and the game stays.
        Board withoutToken({}, false);
        const httplib::Result added = withoutToken.submitted(recording);
        ASSERT_TRUE(added && added->status == 201);
        const std::string path = "/api/games/" + json::parse(added->body)["id"].dump();
        httplib::Client client = withoutToken.server.client();
        const httplib::Result refused =
            client.Delete(path.c_str(), {{"Authorization", std::string("Bearer ") + adminToken}});
        EXPECT_EQ(refused->status, 403);
        EXPECT_EQ(client.Get(path.c_str())->status, 200);
    }
    Board board;
    const httplib::Result added = board.submitted(recording);
    ASSERT_TRUE(added && added->status == 201);
    const std::string id = json::parse(added->body)["id"].dump();
    const std::string path = "/api/games/" + id;
    httplib::Client client = board.server.client();
    struct Case {
        httplib::Headers headers;
        int status;
    };
    // A missing header, another scheme and an empty token give 401; a token that is present but
    // wrong gives 403. The last two are one character too long and one too short, so a comparison
    // of only a part of the token would let them through.
    const Case refusals[] = {
        {{}, 401},
        {{{"Authorization", "Basic YWRtaW46YWRtaW4="}}, 401},
        {{{"Authorization", "Bearer "}}, 401},
        {{{"Authorization", "Bearer wrong"}}, 403},
        {{{"Authorization", std::string("Bearer ") + adminToken + "x"}}, 403},
        {{{"Authorization", std::string("Bearer ") + std::string(adminToken).substr(1)}}, 403},
    };
    for (const Case& c : refusals) {
        const httplib::Result answer = client.Delete(path.c_str(), c.headers);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << answer->body;
        // Asked after every refusal, so that a removal answered with an error is caught at the
        // case that caused it.
        EXPECT_EQ(client.Get(path.c_str())->status, 200);
    }
    const httplib::Headers token = {{"Authorization", std::string("Bearer ") + adminToken}};
    const httplib::Result removed = client.Delete(path.c_str(), token);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->status, 200);
    EXPECT_EQ(client.Get(path.c_str())->status, 404);
    EXPECT_EQ(client.Get((path + "/recording").c_str())->status, 404);
    // A second removal finds nothing and says so with 404.
    EXPECT_EQ(client.Delete(path.c_str(), token)->status, 404);
    EXPECT_TRUE(board.boardOf("")["entries"].empty());
    // The server remembers a removed recording: sent again with a new session of the right length,
    // it is refused and does not come back as a new entry.
    const httplib::Result back = board.submitted(recording);
    EXPECT_EQ(back->status, 422);
    EXPECT_EQ(errorOf(back), "this recording was removed from the board");
    // The token is never written out.
    EXPECT_EQ(board.server.output().find(adminToken), std::string::npos);
}

TEST(Api, LimitsKeepEachClientAndTheVerifiersWithinBounds) {
    const std::string recording = shortGame(30);
    {
        // Bodies over 2 MB are refused before they are read.
        Board board;
        httplib::Client client = board.server.client();
        const std::string session = board.sessionFor(recording);
        // 2 << 20 is 2097152, so the filling alone is one byte over 2 MiB, whatever the
        // recording's size. The same session is then used for the game that fits, which shows that
        // the refusal did not use it up.
        const httplib::Result large =
            submit(client, session, "Ada", recording + std::string((2 << 20) + 1, 'x'));
        ASSERT_TRUE(large);
        EXPECT_EQ(large->status, 413);
        EXPECT_EQ(errorOf(large), "the body is larger than 2 MB");
        const httplib::Result fits = submit(client, session, "Ada", recording);
        ASSERT_TRUE(fits);
        EXPECT_EQ(fits->status, 201) << fits->body;
    }
    {
        // A replay past its CPU ceiling is stopped.
        Board board({"--replay-cpu-seconds", "0.001"});
        // A thousandth of a second is less than the replay of even a short game takes. The error
        // begins like the one for a recording over two hours.
        const httplib::Result answer = board.submitted(recording);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 422);
        EXPECT_EQ(errorOf(answer).find("too long"), 0u) << errorOf(answer);
    }
    {
        // Sessions and games a client may ask for a minute.
        Board board;
        // A second server on the same database, with the low limits. The board's own server makes
        // the session for the games below, as this one has already given out its three.
        ServerProcess limited({"--database", board.database, "--site", dataFolder(),
                               "--sessions-per-minute", "3", "--games-per-minute", "2"});
        httplib::Client client = limited.client();
        for (int at = 0; at < 3; ++at)
            EXPECT_EQ(client.Post("/api/sessions")->status, 201) << at;
        const httplib::Result refused = client.Post("/api/sessions");
        EXPECT_EQ(refused->status, 429);
        // At least one second, so that a client that obeys the header does not ask again at once.
        EXPECT_GE(std::stoi(refused->get_header_value("Retry-After")), 1);
        const std::string session = board.sessionFor(recording);
        // Refused games count as well: two bad names use up the two a minute, and the good one
        // after them gets 429.
        EXPECT_EQ(submit(client, session, "Bad name!", recording)->status, 422);
        EXPECT_EQ(submit(client, session, "Bad name!", recording)->status, 422);
        EXPECT_EQ(submit(client, session, "Ada", recording)->status, 429);
    }
    {
        // One worker and room for one more: a crowd gets 503 with Retry-After for the rest.
        Board board({"--workers", "1", "--queue", "1"});
        constexpr int crowd = 48;
        std::vector<std::string> recordings, sessions;
        // All different recordings, so none is answered as a repeat, and all the sessions are
        // ready before the threads start, so that only the submissions compete.
        for (int at = 0; at < crowd; ++at) {
            recordings.push_back(shortGame(100 + at));
            sessions.push_back(board.sessionFor(recordings.back()));
        }
        std::atomic<int> busy = 0, added = 0, withRetry = 0;
        std::vector<std::thread> clients;
        std::atomic<int> ready = 0;
        for (int at = 0; at < crowd; ++at) {
            clients.emplace_back([&, at] {
                // Each thread has its own client. The first request opens the connection, and
                // keep-alive holds it, so the submissions do not wait for connecting and arrive
                // closer together.
                httplib::Client client = board.server.client();
                client.set_keep_alive(true);
                client.Get("/api/board");
                ++ready;
                // Holds each thread until all 48 have connected, then lets them go at once. If
                // they trickled in, the one worker could keep up and no 503 would come.
                while (ready < crowd)
                    std::this_thread::yield();
                const httplib::Result answer =
                    submit(client, sessions[size_t(at)], "Ada", recordings[size_t(at)]);
                if (answer && answer->status == 503) {
                    ++busy;
                    // The bool adds one or nothing, so this ends equal to `busy` only if every 503
                    // carried the header.
                    withRetry += answer->has_header("Retry-After");
                }
                if (answer && answer->status == 201)
                    ++added;
            });
        }
        // Joined before the counters are read, and before the board and the vectors that the
        // threads use by reference go away.
        for (std::thread& client : clients)
            client.join();
        EXPECT_GT(busy, 0);
        EXPECT_EQ(withRetry, busy);
        // At least the first: on a busy machine the worker may not yet have taken it from the
        // queue when the rest come, and then all of them find the queue full.
        EXPECT_GE(added, 1);
        // Each client got either 201 or 503: another status or a lost connection would leave the
        // sum short. The board must then hold as many entries as were accepted, read with a limit
        // above the crowd's size.
        EXPECT_EQ(busy + added, crowd);
        EXPECT_EQ(int(board.boardOf("limit=100")["entries"].size()), added.load());
    }
}

}  // namespace
