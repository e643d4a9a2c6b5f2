// board_api_test.cpp -- what the board client reads and writes without a network: addresses,
// links, the board's JSON, its table, and the settings file
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/board_api.h"
#include "app/pending_games.h"
#include "app/settings.h"

namespace {

// Feeds literal text to the board client's functions and compares what comes back, so the expected
// strings here fix the form of addresses, messages and table columns. The parsers return a Result,
// which a test checks for success before it takes the value and for failure before it takes the
// error. Inputs that differ only in detail share a table or loop, and the input is streamed into
// the failure message. The settings and pending games tests also write under TempDir, and the
// pending games test is one sequence whose counts depend on the files left by its earlier steps.
TEST(BoardAddress, ThePagesAddressOrItsApisGiveTheSameBoard) {
    // A final slash and a final api are both dropped to find the root. The root ends without a
    // slash, while api ends with one so that a path can be appended directly.
    for (const char* url : {"https://b.example/games", "https://b.example/games/",
                            "https://b.example/games/api", "https://b.example/games/api/"}) {
        const Result<BoardAddress> board = boardAddress(url);
        ASSERT_TRUE(board) << url;
        EXPECT_EQ(board->root, "https://b.example/games") << url;
        EXPECT_EQ(board->api, "https://b.example/games/api/") << url;
    }
    EXPECT_EQ(boardAddress("http://127.0.0.1:8000")->api, "http://127.0.0.1:8000/api/");
    // The root has lost the slash it was given with, so the link must put one back before its
    // query.
    EXPECT_EQ(shareLink(boardAddress("http://h:1/").value(), 42), "http://h:1/?watch=42");
    // Refused are a missing or different scheme, a single slash after the scheme, an absent host
    // and a space in the path.
    for (const char* bad : {"", "b.example", "ftp://b.example", "http://", "file:///etc/passwd",
                            "http://b.example/a b", "https:/b.example"})
        EXPECT_FALSE(boardAddress(bad)) << bad;
}

TEST(BoardAddress, WatchNamesAnEntryALinkOrARecording) {
    const BoardAddress board = boardAddress("http://board:8000").value();
    struct Case {
        const char* watched;
        const BoardAddress* board;
        const char* url;  // null when refused
    };
    // A bare number needs a board to be looked up on, but a link carries its own, so the board
    // passed with it is ignored. In the index.html case the page name, the mute parameter and the
    // fragment all fall away and the folder play stays. A watch value that is not a number leaves
    // the link untouched, as the address of a recording. The 19-digit number would fit a signed
    // 64-bit integer and is still refused, so the limit lies below overflow.
    const Case cases[] = {
        {"17", &board, "http://board:8000/api/games/17/recording"},
        {"17", nullptr, nullptr},
        {"https://other.example/?watch=5", nullptr, "https://other.example/api/games/5/recording"},
        {"https://other.example/play/index.html?mute&watch=5#x", &board,
         "https://other.example/play/api/games/5/recording"},
        {"https://files.example/my.rec", nullptr, "https://files.example/my.rec"},
        {"https://other.example/?watch=five", nullptr, "https://other.example/?watch=five"},
        {"my.rec", &board, nullptr},
        {"-3", &board, nullptr},
        {"1234567890123456789", &board, nullptr},
        {"file:///tmp/a.rec", &board, nullptr},
    };
    for (const Case& c : cases) {
        const Result<std::string> url = recordingUrl(c.watched, c.board);
        ASSERT_EQ(url.ok(), c.url != nullptr) << c.watched;
        if (c.url) {
            EXPECT_EQ(url.value(), c.url) << c.watched;
        }
    }
}

TEST(BoardJson, EntriesAreReadAndBadBoardsRefused) {
    // The member x is unknown to the client and must be skipped, so that a board may send more
    // than is read here.
    const std::string good =
        R"({"period":"all","entries":[{"id":7,"name":"Ada","round":3,"progress":41,)"
        R"("playSeconds":75.5,"rank":1,"submittedAt":"2027-01-05T04:00:00.000Z","x":1}]})";
    const Result<std::vector<BoardEntry>> entries = parseBoard(good);
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->at(0).id, 7);
    EXPECT_EQ(entries->at(0).name, "Ada");
    EXPECT_EQ(entries->at(0).round, 3);
    EXPECT_EQ(entries->at(0).progress, 41);
    EXPECT_EQ(entries->at(0).rank, 1);
    struct Case {
        const char* json;
        const char* error;
    };
    // The cases go from the outside in: text that is no JSON object (a valid array counts as not
    // JSON too), then entries absent or not an array, then an entry with members missing. The last
    // two have every member but give id as a string or name as a number, and a wrong type is
    // reported like a missing member.
    const Case bad[] = {
        {"", "not JSON"},
        {"<html>", "not JSON"},
        {"[1,2]", "not JSON"},
        {R"({"period":"all"})", "no entries"},
        {R"({"entries":{}})", "no entries"},
        {R"({"entries":[{"id":1}]})", "lacks"},
        {R"({"entries":[{"id":"1","name":"A","round":1,"progress":1,"playSeconds":1,)"
         R"("rank":1,"submittedAt":"2027"}]})",
         "lacks"},
        {R"({"entries":[{"id":1,"name":2,"round":1,"progress":1,"playSeconds":1,)"
         R"("rank":1,"submittedAt":"2027"}]})",
         "lacks"},
    };
    for (const Case& c : bad) {
        const Result<std::vector<BoardEntry>> refused = parseBoard(c.json);
        ASSERT_FALSE(refused) << c.json;
        EXPECT_NE(refused.error().find(c.error), std::string::npos) << refused.error();
    }
}

TEST(BoardJson, TheTableAlignsItsColumns) {
    // The times show that seconds are cut, not rounded: 754.9 is 12 minutes and 34.9 seconds and
    // prints as 12:34. The second date is a millisecond before the new year and must stay
    // 2026-12-31, since the table takes the day as sent.
    const std::vector<BoardEntry> entries = {
        {12, "Grace Hopper", 10, 100, 754.9, 1, "2027-01-05T04:00:00.000Z"},
        {3, "Ada", 2, 7, 5, 2, "2026-12-31T23:59:59.999Z"},
    };
    std::istringstream table(boardTable(entries));
    std::vector<std::string> lines;
    for (std::string line; std::getline(table, line);)
        lines.push_back(line);
    // Stops the test before the indexing below could run past the end of lines.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "rank  name          round  progress   time  date        id");
    EXPECT_EQ(lines[1], "   1  Grace Hopper     10      100%  12:34  2027-01-05  12");
    EXPECT_EQ(lines[2], "   2  Ada               2        7%   0:05  2026-12-31   3");
    EXPECT_NE(boardTable({}).find("no games on the board yet"), std::string::npos);
}

TEST(BoardNames, TheBoardsRule) {
    // The longest name here has 16 characters and the refused digits below have 17. Spaces may
    // stand inside a name but not at either end.
    for (const char* good : {"A", "Ada Lovelace", "a.b-c_d", "0123456789abcdef"})
        EXPECT_TRUE(isBoardName(good)) << good;
    for (const char* bad : {"", " Ada", "Ada ", "0123456789abcdefg", "Ada!", "Äda", "a\tb"})
        EXPECT_FALSE(isBoardName(bad)) << bad;
}

TEST(Settings, KeysValuesAndComments) {
    // Covers a comment, a blank line, spaces around key and value, and a CRLF ending whose
    // carriage return must not end up in the name. The space inside the value stays.
    const Result<Settings> settings =
        parseSettings("# mine\n\n  board = https://b.example/  \nname=Ada Lovelace\r\n");
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->board, "https://b.example/");
    EXPECT_EQ(settings->name, "Ada Lovelace");
    EXPECT_FALSE(parseSettings("")->board);
    struct Case {
        const char* text;
        const char* error;
    };
    const Case bad[] = {
        {"board https://b", "line 1: wants key = value"},
        {"\n\nboard =", "line 3: board has no value"},
        {"volume = 3", "line 1: unknown setting volume (board and name are known)"},
        {"= x", "line 1: unknown setting  (board and name are known)"},
    };
    for (const Case& c : bad) {
        const Result<Settings> refused = parseSettings(c.text);
        ASSERT_FALSE(refused) << c.text;
        EXPECT_EQ(refused.error(), c.error);
    }
}

TEST(Settings, AMissingFileSaysNothingAndALargeOneIsRefused) {
    const std::string folder = ::testing::TempDir() + "/board_api_settings";
    std::filesystem::create_directories(folder);
    // Neither a path with no file nor an empty path is an error: both give settings with no board.
    EXPECT_FALSE(readSettings(folder + "/none")->board);
    EXPECT_FALSE(readSettings("")->board);
    const auto write = [&](const std::string& text) {
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before readSettings opens it.
        std::ofstream(folder + "/settings", std::ios::binary | std::ios::trunc) << text;
        return readSettings(folder + "/settings");
    };
    const std::string line = "name = Ada\n";
    std::string largest;
    while (largest.size() + line.size() <= largestSettingsFile)
        largest += line;
    // Fills up to exactly the limit with a comment, which parses at any length. With 65536 bytes
    // and lines of 11, 5957 lines take 65527 and 9 signs remain; one more newline then goes over.
    largest += std::string(largestSettingsFile - largest.size(), '#');
    EXPECT_TRUE(write(largest));
    const Result<Settings> tooLarge = write(largest + "\n");
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error(), folder + "/settings: larger than 65536 bytes");
    const Result<Settings> bad = write("name = Ada\nvolume = 3\n");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              folder + "/settings: line 2: unknown setting volume (board and name are known)");
}

TEST(Settings, FoldersFollowXdgElseHome) {
    // The three strings are the home, config and data folders. Settings follow the second and
    // pending games the third, each falling back to a folder under home, and with all three empty
    // the path is empty.
    EXPECT_EQ(settingsPath({"/home/a", "/c", "/d"}), "/c/skyward/settings");
    EXPECT_EQ(settingsPath({"/home/a", "", ""}), "/home/a/.config/skyward/settings");
    EXPECT_EQ(pendingFolder({"/home/a", "/c", "/d"}), "/d/skyward/pending");
    EXPECT_EQ(pendingFolder({"/home/a", "", ""}), "/home/a/.local/share/skyward/pending");
    EXPECT_EQ(settingsPath({"", "", ""}), "");
    EXPECT_EQ(pendingFolder({"", "", ""}), "");
}

TEST(PendingGames, KeptForTheirBoardUpToTheirLimit) {
    const std::string folder = ::testing::TempDir() + "/board_api_pending";
    // Games left by an earlier run would count towards the limit and make the loop below fail
    // early.
    std::filesystem::remove_all(folder);
    const auto sessionOf = [](size_t number) {
        std::string id = std::to_string(number);
        // Pads the number with a to 32 characters, so 7 becomes 31 letters and a 7, and each
        // number gives a session of its own.
        return std::string(32 - id.size(), 'a') + id;
    };
    for (size_t number = 0; number < mostPendingGames; ++number) {
        const std::string api = number % 2 ? "https://one/api/" : "https://two/api/";
        const Status kept = keepGame(folder, {api, sessionOf(number), "Ada", 99, "rec"});
        ASSERT_TRUE(kept) << kept.error();
    }
    // This board holds only 25 of the 50 games, so the refusal shows that the limit is for the
    // folder and not for each board.
    const Status beyond = keepGame(folder, {"https://one/api/", sessionOf(99), "Ada", 99, "rec"});
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error(), folder + " holds 50 games already");
    EXPECT_FALSE(keepGame(folder, {"https://one/api/", "../../escape", "Ada", 99, "rec"}));
    const std::vector<PendingGame> one = keptGames(folder, "https://one/api/");
    ASSERT_EQ(one.size(), mostPendingGames / 2);
    EXPECT_EQ(one[0].name, "Ada");
    EXPECT_EQ(one[0].expiresAt, 99);
    EXPECT_EQ(one[0].recording, "rec");
    EXPECT_TRUE(keptGames(folder, "https://three/api/").empty());
    forgetGame(folder, one[0].session);
    EXPECT_EQ(keptGames(folder, "https://one/api/").size(), mostPendingGames / 2 - 1);
    // A description without its recording, or of another session, is no kept game.
    std::filesystem::remove(folder + "/" + one[1].session + ".rec");
    // The file is now named for session 98 while its text still holds the old session, and the two
    // must agree.
    std::filesystem::rename(folder + "/" + one[2].session + ".json",
                            folder + "/" + sessionOf(98) + ".json");
    // Of 25 games one was forgotten, one lost its recording and one was renamed, which leaves 22.
    EXPECT_EQ(keptGames(folder, "https://one/api/").size(), mostPendingGames / 2 - 3);
}

}  // namespace
