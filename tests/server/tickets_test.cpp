// tickets_test.cpp -- a session's ticket and the clock checks: the rules on fixtures, then
// real games through real HTTP, the honest one accepted and each cheat refused with its reason
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "app/play.h"
#include "app/program_origin.h"
#include "hosts/headless/headless_host.h"
#include "hosts/replay/recording_host.h"
#include "server/digest.h"
#include "server/tickets.h"
#include "tests/recordings.h"
#include "tests/server/server_support.h"

namespace {

using nlohmann::json;

// Checks that a game counts for a session only if its clock began at the session's ticket and its
// two clocks kept one pace. The first tests feed hand-made clock pairings to the rules and compare
// the refusal codes. The later ones start a real server and follow one path: take a ticket, record
// a headless game at its clock, end the session, shift its start by SQL, and submit the recording.
// The daily flight, where one ticket serves a whole UTC day, is tested along the same path.
// Tickets are counted in hundredths of a second since midnight, clock readings in seconds.
constexpr int64_t noon = 12 * 3600 * 100;

// lowest may be passed above highest: that crossing is what clocks drawing apart look like to
// paceRefusal.
ClockPairing pairing(double lowest, double highest) {
    ClockPairing clocks;
    clocks.timeOfDayRead = true;
    clocks.firstTimeOfDay = lowest + 0.5;
    clocks.lowestOffset = lowest;
    clocks.highestOffset = highest;
    return clocks;
}

// A game whose first time-of-day reading was `first`.
ClockPairing firstReadAt(double first) {
    // Both offsets are equal, so the pairing itself shows no drift and the first reading is what a
    // case varies.
    ClockPairing clocks;
    clocks.timeOfDayRead = true;
    clocks.firstTimeOfDay = first;
    clocks.lowestOffset = clocks.highestOffset = first;
    return clocks;
}

// Turns a refusal into its code, so that the tables below can hold accepted games and refused ones
// in a single column and a failure prints both codes.
std::string codeOf(const std::optional<Refusal>& refusal) {
    return refusal ? refusal->code : "accepted";
}

TEST(Tickets, AGameFirstReadsItsTimeOfDayAtItsTicketOrUpToTenSecondsLater) {
    // The ticket is 4320000 hundredths and the reading 43200 seconds, the same noon in two units.
    const double at = double(noon) / 100;
    struct Case {
        const char* what;
        double first;
        std::optional<int64_t> ticket;
        const char* code;
    };
    // The cases sit close to both edges: a millisecond of grace before the ticket, ten seconds
    // after it. The midnight pair shows the wrap: for a ticket of 23:59:59.99, a reading of 0.5 is
    // 0.51 seconds late and passes, while 86399.98 is 10 ms early and does not.
    const Case cases[] = {
        {"at its ticket", at, noon, "accepted"},
        {"0.9 ms before", at - 0.0009, noon, "accepted"},
        {"1.1 ms before", at - 0.0011, noon, "not_at_ticket_time"},
        {"a tick before", at - 0.055, noon, "not_at_ticket_time"},
        {"a window's second later", at + 1, noon, "accepted"},
        {"10 s later", at + 10, noon, "accepted"},
        {"10.01 s later", at + 10.01, noon, "not_at_ticket_time"},
        {"another hour", at + 3600, noon, "not_at_ticket_time"},
        {"just after midnight", 0.5, hundredthsPerDay - 1, "accepted"},
        {"just before midnight", 86399.98, hundredthsPerDay - 1, "not_at_ticket_time"},
        {"a session without a ticket", at, std::nullopt, "no_ticket"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codeOf(ticketRefusal(firstReadAt(c.first), c.ticket)), c.code) << c.what;
    // A game that read no time of day cannot show that it began at its ticket, so it is refused
    // under the same code as one that began elsewhere.
    EXPECT_EQ(codeOf(ticketRefusal(ClockPairing{}, noon)), "not_at_ticket_time");
    // 3600 seconds after noon reads 13:00:00.00, so the message has to show both clocks, the
    // game's first.
    const std::optional<Refusal> late = ticketRefusal(firstReadAt(at + 3600), noon);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->message,
              "the game did not start at its ticket's time (its clock started at 13:00:00.00, its "
              "ticket says 12:00:00.00)");
}

TEST(Tickets, BothClocksKeepOnePaceToAMillisecond) {
    struct Case {
        const char* what;
        ClockPairing clocks;
        const char* code;
    };
    // Left as constructed: no time of day was read, which has a code of its own here and is not
    // taken for two clocks that agree.
    ClockPairing unread;
    // The highest offset may lie above the lowest by half a second and pass. The other way round,
    // 0.9 ms passes as rounding and 1.1 ms is refused.
    const Case cases[] = {
        {"one offset", pairing(100, 100), "accepted"},
        {"a span of offsets", pairing(100, 100.5), "accepted"},
        {"0.9 ms apart", pairing(100.0009, 100), "accepted"},
        {"1.1 ms apart", pairing(100.0011, 100), "clocks_apart"},
        {"seconds apart", pairing(104.2, 100), "clocks_apart"},
        {"no time of day", unread, "no_time_of_day"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codeOf(paceRefusal(c.clocks)), c.code) << c.what;
}

TEST(Tickets, AThousandTicketsAreDistinctAndSpreadOverTheDay) {
    std::set<int64_t> tickets;
    std::set<int64_t> hours;
    int sameUnderAnotherSecret = 0;
    for (int at = 0; at < 1000; ++at) {
        // Fixed ids, so that the test sees the same draws every time (a thousand random ones
        // share a ticket one time in about seventeen).
        char id[33];
        // 32 hexadecimal digits padded with zeros, and the closing null fills the 33rd place. The
        // largest value, 7919 * 999 + 1, fits an int easily.
        std::snprintf(id, sizeof id, "%032x", 7919 * at + 1);
        const int64_t ticket = ticketOf("a secret", id);
        ASSERT_GE(ticket, 0);
        ASSERT_LT(ticket, hundredthsPerDay);
        tickets.insert(ticket);
        // 360000 hundredths are an hour, so the set gathers the hours 0 to 23 that the tickets
        // fall in; all 24 are expected below.
        hours.insert(ticket / 360000);
        // Adds 1 when both secrets give this id the same ticket. With 8640000 possible tickets,
        // one chance match in a thousand is let pass, but more would mean that the secret hardly
        // matters.
        sameUnderAnotherSecret += ticketOf("another secret", id) == ticket;
        EXPECT_EQ(ticketOf("a secret", id), ticket) << "a ticket is drawn once for all";
    }
    EXPECT_EQ(tickets.size(), 1000u);
    EXPECT_EQ(hours.size(), 24u);
    EXPECT_LE(sameUnderAnotherSecret, 1);
}

TEST(Tickets, AClockIsWrittenAsHoursMinutesSecondsAndHundredths) {
    // 6101 hundredths are 61.01 seconds, so the third case carries into the minutes: 12:01:01.01.
    const std::pair<int64_t, const char*> cases[] = {{0, "00:00:00.00"},
                                                     {1, "00:00:00.01"},
                                                     {noon + 6101, "12:01:01.01"},
                                                     {hundredthsPerDay - 1, "23:59:59.99"}};
    for (const auto& [hundredths, text] : cases)
        EXPECT_EQ(clockText(hundredths), text);
}

constexpr double secondsPerDay = 86400;

// The headless host, with its time of day going at half the pace of its monotonic clock: a
// host edited by a cheater, the game's own files unchanged.
class HalfPaceTimeOfDay : public Host {
  public:
    HalfPaceTimeOfDay(Script script, double startTimeOfDay)
        : inner_(std::move(script), startTimeOfDay), start_(startTimeOfDay) {}

    double monotonicSeconds() override { return inner_.monotonicSeconds(); }
    // After 10 seconds of the monotonic clock, this one has gone 5. The gap between the two
    // therefore shifts during play, and that shift is what the pace rule measures. fmod brings a
    // reading past midnight back to 0.
    double timeOfDaySeconds() override {
        return std::fmod(start_ + inner_.monotonicSeconds() / 2, secondsPerDay);
    }
    // Waiting, input and drawing go to the inner host unchanged, so the time of day is the one
    // thing that differs from an ordinary headless game.
    void sleepUntil(double when) override { inner_.sleepUntil(when); }
    void awaitInput(double until) override { inner_.awaitInput(until); }
    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override {
        inner_.pumpEvents(screen, events);
    }
    void present(const ScreenView& screen) override { inner_.present(screen); }
    void playNote(double start, double pitchHz, double seconds) override {
        inner_.playNote(start, pitchHz, seconds);
    }
    void silence() override { inner_.silence(); }

  private:
    HeadlessHost inner_;
    double start_;
};

// Plays the short script on the slowed host, from the ticket's own time, and returns the
// recording's bytes. The start is honest, so the ticket rule has nothing to object to and the pace
// rule has to catch it.
std::string halfPaceGame(int64_t ticket) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::string folder = scratchFolder("half-pace-" + std::to_string(getpid()));
    const std::string path = folder + "/game.rec";
    HalfPaceTimeOfDay slowed(parseScript(shortGameScript).value(), double(ticket) / 100);
    {
        // The recorder lives in this block and is destroyed at its end, before the file is read
        // below; read any sooner, the file might not be complete.
        Result<std::unique_ptr<Host>> recording =
            makeRecordingHost(slowed, path, thisProgramOrigin(SKYWARD_VERSION, dataFolder()));
        if (!recording)
            throw std::runtime_error(recording.error());
        PlayHooks hooks;
        hooks.dataFolder = dataFolder();
        playGame(*recording.value(), hooks);
    }
    // The bytes are taken into memory first, since the next line deletes the folder with the file
    // in it.
    std::string bytes = readFile(path);
    std::filesystem::remove_all(folder);
    return bytes;
}

// What a client learns when it opens a session: the session's id, and the clock, as text, at which
// its game has to begin.
struct Ticket {
    std::string session;
    std::string clock;
};

// Goes the opposite way from clockText: "12:01:01.01" gives ((12 * 60 + 1) * 60 + 1) * 100 + 1 =
// 4326101. The part after the point is read as a whole number, so it has to have two digits.
int64_t hundredthsOf(const std::string& clock) {
    int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
    std::sscanf(clock.c_str(), "%d:%d:%d.%d", &hours, &minutes, &seconds, &hundredths);
    return int64_t(((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths);
}

// Opens a session and throws unless the server answers 201, since a test has nothing to go on
// without a ticket. The default path asks for a ticket of the session's own, and ?daily=1 for the
// day's shared one.
Ticket ticketFrom(const ServerProcess& server, const std::string& path = "/api/sessions") {
    httplib::Client client = server.client();
    const httplib::Result created = client.Post(path);
    if (!created || created->status != 201)
        throw std::runtime_error("no session from the server");
    const json body = json::parse(created->body);
    return {body["session"], body["clock"]};
}

// The session ended, as a program ends it, and its start moved back to cover `recording`.
void endFor(const ServerProcess& server, const std::string& database, const std::string& session,
            const std::string& recording) {
    // The recording is replayed here to learn how long its own clock ran, which is the time that
    // the session has to span.
    const ReplayVerdict verdict = verdictOf(recording);
    httplib::Client client = server.client();
    // The session has to be ended first, because the update below reckons from its ended_at. A
    // failed ASSERT leaves this helper alone, and the calling test carries on.
    ASSERT_EQ(client.Post(("/api/sessions/" + session + "/end").c_str())->status, 200);
    // A game whose clock ran 5 seconds gets a session begun 5500 ms before its end: the half
    // second is to spare, and 1000 turns seconds into milliseconds.
    executeSql(database,
               "UPDATE sessions SET started_at = ended_at - " +
                   std::to_string(int64_t((verdict.lastClock - verdict.firstClock + 0.5) * 1000)) +
                   " WHERE id = '" + session + "'");
}

// Does not throw: no answer gives a null value, and a body that is not JSON gives a discarded one,
// so the comparison that follows fails and names the trouble.
json answerOf(const httplib::Result& answer) {
    return answer ? json::parse(answer->body, nullptr, false) : json();
}

struct TicketedBoard {
    // The limits per minute are set far above what a test sends, so that no request is turned away
    // for coming too soon after the last.
    TicketedBoard()
        : database(scratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "/board.sqlite"),
          server({"--database", database, "--site", dataFolder(), "--sessions-per-minute", "100000",
                  "--games-per-minute", "100000"}) {}

    // Declared before the server because members are initialized in this order and the server's
    // arguments include the path. The server is also destroyed first, while the path still stands.
    std::string database;
    ServerProcess server;
};

TEST(Tickets, AGameFromItsTicketsTimeIsAcceptedAndEveryCheatIsRefusedWithItsReason) {
    TicketedBoard board;
    httplib::Client client = board.server.client();

    const Ticket honest = ticketFrom(board.server);
    EXPECT_TRUE(std::regex_match(honest.clock, std::regex(R"(\d\d:\d\d:\d\d\.\d\d)")))
        << honest.clock;
    // Recorded from the very clock of the ticket, as a program does that starts its game when told
    // to.
    const std::string game = recordGame("ticketed", shortGameScript, honest.clock);
    endFor(board.server, board.database, honest.session, game);
    const httplib::Result accepted = submit(client, honest.session, "Ada", game);
    ASSERT_TRUE(accepted);
    ASSERT_EQ(accepted->status, 201) << accepted->body;
    const int64_t id = answerOf(accepted)["id"];
    const std::string stolen =
        client.Get(("/api/games/" + std::to_string(id) + "/recording").c_str())->body;
    // The server has to hand out the very bytes it was sent, since the copies below are all made
    // from this download.
    ASSERT_EQ(stolen, game);
    // The parsed recording is written out three times as other files of one game. The first two
    // are made before the header is touched, so only the last bears another date; keep that order.
    Recording reencoded = parseRecording({stolen.begin(), stolen.end()}).value();
    const std::vector<uint8_t> reencodedBytes = recordingBytes(reencoded, 7);
    const std::vector<uint8_t> thiefsBytes = recordingBytes(reencoded, 13);
    reencoded.header.origin.startedAt = 978307200;  // 2001-01-01
    const std::vector<uint8_t> redatedBytes = recordingBytes(reencoded, 64);

    struct Cheat {
        const char* what;
        const char* name;
        // The recording sent with a fresh session of this ticket.
        std::function<std::string(const Ticket&)> recording;
        const char* code;
        const char* reason;  // how the error begins
    };
    const auto bytes = [](const std::vector<uint8_t>& file) {
        return std::string(file.begin(), file.end());
    };
    // Each row makes its recording when its turn comes, given the ticket just drawn. The slowed
    // game is the one that uses it; the others begin at a time of their own, which is why they
    // fail on the ticket.
    const Cheat cheats[] = {
        {"a game made before its session", "Eve",
         [](const Ticket&) { return recordGame("before", shortGameScript, "12:00:00.00"); },
         "not_at_ticket_time", "the game did not start at its ticket's time"},
        {"a slowed time of day from the ticket", "Eve",
         [](const Ticket& ticket) { return halfPaceGame(hundredthsOf(ticket.clock)); },
         "clocks_apart", "the time of day did not keep pace with the monotonic clock"},
        {"the game re-encoded", "Eve", [&](const Ticket&) { return bytes(reencodedBytes); },
         "not_at_ticket_time", "the game did not start at its ticket's time"},
        {"the game re-dated", "Eve", [&](const Ticket&) { return bytes(redatedBytes); },
         "not_at_ticket_time", "the game did not start at its ticket's time"},
        {"a stolen score", "thief", [&](const Ticket&) { return bytes(thiefsBytes); },
         "not_at_ticket_time", "the game did not start at its ticket's time"},
        {"a chosen seed", "Eve",
         [](const Ticket&) { return recordGame("chosen", shortGameScript, "03:00:00.00"); },
         "not_at_ticket_time", "the game did not start at its ticket's time"},
    };
    // Each cheat gets a fresh session, ended and stretched to fit its recording, so that neither a
    // used session nor a short one can be the cause of the refusal.
    for (const Cheat& cheat : cheats) {
        const Ticket ticket = ticketFrom(board.server);
        const std::string recording = cheat.recording(ticket);
        endFor(board.server, board.database, ticket.session, recording);
        const httplib::Result answer = submit(client, ticket.session, cheat.name, recording);
        ASSERT_TRUE(answer) << cheat.what;
        EXPECT_EQ(answer->status, 422) << cheat.what << ": " << answer->body;
        const json body = answerOf(answer);
        EXPECT_EQ(body["code"], cheat.code) << cheat.what << ": " << answer->body;
        // Position 0 means that the error begins with the reason; the clocks that follow it in the
        // message differ from run to run and are not compared.
        EXPECT_EQ(body["error"].get<std::string>().find(cheat.reason), 0u)
            << cheat.what << ": " << answer->body;
    }
    // The same game in another file, with its own session, is its entry again.
    for (const std::vector<uint8_t>& copy : {reencodedBytes, redatedBytes}) {
        // The honest session is already used and its ticket fits these copies, so the server
        // answers 200 with the first entry and stores nothing new. With a fresh session the same
        // bytes were refused above, as their start did not fit that ticket.
        const httplib::Result again = submit(client, honest.session, "Ada", bytes(copy));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 200) << again->body;
        EXPECT_EQ(answerOf(again)["id"], id) << again->body;
    }
    // The very file again is its entry, whoever sends it.
    const Ticket thief = ticketFrom(board.server);
    endFor(board.server, board.database, thief.session, stolen);
    // The session's ticket does not fit this file, yet the answer is the entry and not a refusal:
    // a file already stored is recognised before its clock is held against the ticket. The name
    // stays Ada, so sending a downloaded file gains nothing.
    const json same = answerOf(submit(client, thief.session, "thief", stolen));
    EXPECT_EQ(same["id"], id);
    EXPECT_EQ(same["name"], "Ada");
    // The board holds the honest game alone.
    const json entries = answerOf(client.Get("/api/board?period=all"))["entries"];
    // Six cheats, two copies and the resent file have left the board with a single entry.
    ASSERT_EQ(entries.size(), 1u) << entries;
    EXPECT_EQ(entries[0]["name"], "Ada");
}

TEST(Tickets, TwoServersOnOnePostgresHonourEachOthersTickets) {
    ScratchPostgres postgres;
    const std::string database = postgres.newDatabase("board");
    // Both servers get the same arguments and so the same database, which is all that they share.
    const std::vector<std::string> arguments = {"--database", database, "--site", dataFolder()};
    ServerProcess first(arguments);
    ServerProcess second(arguments);
    httplib::Client toSecond = second.client();
    // A ticket of each server's, its game sent to the other one.
    for (const auto& [opener, receiver] :
         {std::pair{&first, &second}, std::pair{&second, &first}}) {
        const Ticket ticket = ticketFrom(*opener);
        const std::string game = recordGame("shared-ticket", shortGameScript, ticket.clock);
        // Ended through the server that opened the session, while the game goes to the other,
        // which knows of the session from the database alone.
        endFor(*opener, database, ticket.session, game);
        httplib::Client client = receiver->client();
        const httplib::Result answer = submit(client, ticket.session, "Ada", game);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 201) << answer->body;
    }
    // The two games began at different tickets, so they are two games although one script played
    // both.
    EXPECT_EQ(answerOf(toSecond.Get("/api/board?period=all"))["entries"].size(), 2u);
    // Without a secret of their own, both draw today's flight from the one the database keeps.
    EXPECT_EQ(ticketFrom(first, "/api/sessions?daily=1").clock,
              ticketFrom(second, "/api/sessions?daily=1").clock);
}

TEST(DailyFlight, OneTicketADayFromTheSecretAndTheDate) {
    // The same secret and date give the same ticket, and changing either one changes it. That lets
    // servers with one secret agree on the day's flight without asking each other.
    EXPECT_EQ(dailyTicketOf("a secret", "2027-01-05"), dailyTicketOf("a secret", "2027-01-05"));
    EXPECT_NE(dailyTicketOf("a secret", "2027-01-05"), dailyTicketOf("a secret", "2027-01-06"));
    EXPECT_NE(dailyTicketOf("a secret", "2027-01-05"), dailyTicketOf("another", "2027-01-05"));
    EXPECT_EQ(utcDate(0), "1970-01-01");
    // 365 days less a millisecond is the last moment of 1970, so the date must not yet have
    // turned.
    EXPECT_EQ(utcDate(int64_t(86'400'000) * 365 - 1), "1970-12-31");
    // A day's end is the first millisecond of the next day, so the first day of 1970 ends at
    // 86400000 and not one less.
    EXPECT_EQ(dayEndOf("1970-01-01"), 86'400'000);
    // 2028 is a leap year: 29 February exists and ends exactly one day before 1 March does.
    EXPECT_EQ(dayEndOf("2028-02-29"), dayEndOf("2028-03-01").value() - 86'400'000);
    // Three kinds of text that are no day: a wrong shape, such as a missing digit, slashes or a
    // stray character at either end; a date not in the calendar, such as 29 February in 2027,
    // which is no leap year; and a day before 1970.
    const char* notADay[] = {"",           "2027-1-05",   "2027-01-5",  "2027/01/05",
                             "2027-13-01", "2027-00-10",  "2027-02-29", "2027-04-31",
                             "abcd-ef-gh", "2027-01-05x", "1969-12-31", " 2027-01-05"};
    for (const char* date : notADay)
        EXPECT_EQ(dayEndOf(date), std::nullopt) << date;
}

TEST(DailyFlight, EveryoneFliesOneStartAndItsGamesAreWatchedAfterTheDay) {
    TicketedBoard board;
    httplib::Client client = board.server.client();
    // Two sessions of one day, each with an id of its own but sharing the clock.
    const Ticket first = ticketFrom(board.server, "/api/sessions?daily=1");
    const Ticket second = ticketFrom(board.server, "/api/sessions?daily=1");
    EXPECT_EQ(first.clock, second.clock);
    // Days are counted in UTC, so the date is worked out from the system clock through utcDate and
    // not from local time.
    const std::string today = utcDate(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());

    // Two of Ada's flights and one of Bob's; Ada's best alone is on the day's list.
    const std::string games[] = {recordGame("daily-1", shortGameScript, first.clock),
                                 recordGame("daily-2",
                                            "wait 0.5\nkey a\nwait 0.5\nkey Enter\n"
                                            "wait 3\nkey Escape\nwait 1\nkey Enter\n"
                                            "wait 0.5\n",
                                            first.clock),
                                 recordGame("daily-3", shortGameScript, first.clock)};
    const Ticket third = ticketFrom(board.server, "/api/sessions?daily=1");
    const Ticket sessions[] = {first, second, third};
    const char* names[] = {"Ada", "Ada", "Bob"};
    std::vector<int64_t> ids;
    for (size_t at = 0; at < 3; ++at) {
        endFor(board.server, board.database, sessions[at].session, games[at]);
        const httplib::Result answer = submit(client, sessions[at].session, names[at], games[at]);
        ASSERT_TRUE(answer);
        const json entry = answerOf(answer);
        // Bob's flight repeats Ada's first key for key, so it is answered with 200 and not 201,
        // and no third id is kept.
        if (at == 2) {
            // Bob's is Ada's first game again, and so that entry.
            EXPECT_EQ(answer->status, 200) << answer->body;
            break;
        }
        ASSERT_EQ(answer->status, 201) << answer->body;
        EXPECT_EQ(entry["daily"], today) << answer->body;
        ids.push_back(entry["id"]);
    }
    // A game of its own is on no day's flight.
    const Ticket own = ticketFrom(board.server);
    const std::string ownGame = recordGame("own", shortGameScript, own.clock);
    endFor(board.server, board.database, own.session, ownGame);
    const httplib::Result ownAnswer = submit(client, own.session, "Cy", ownGame);
    ASSERT_EQ(ownAnswer->status, 201) << ownAnswer->body;
    // The field is there but null, which tells a game from an ordinary session apart from a
    // flight.
    EXPECT_EQ(answerOf(ownAnswer)["daily"], nullptr);

    const json day = answerOf(client.Get(("/api/board?period=daily&date=" + today).c_str()));
    EXPECT_EQ(day["date"], today);
    // Two of Ada's games are stored for the day, and one of them is listed, since the day's list
    // holds one game to a name.
    ASSERT_EQ(day["entries"].size(), 1u) << day;
    EXPECT_EQ(day["entries"][0]["name"], "Ada");
    // A proper date on which nobody flew is an empty list and not an error.
    EXPECT_EQ(answerOf(client.Get("/api/board?period=daily&date=2000-01-01"))["entries"].size(),
              0u);
    // No date, a word, and a day that February does not have: each is refused with 400, and none
    // falls back to today.
    for (const char* bad : {"", "today", "2027-02-30"}) {
        const httplib::Result answer =
            client.Get(("/api/board?period=daily&date=" + std::string(bad)).c_str());
        EXPECT_EQ(answer->status, 400) << bad;
        EXPECT_EQ(answerOf(answer)["code"], "bad_date") << bad;
    }

    // Before the day's end its games cannot be watched; after it, they are entries like any.
    const std::string recording = "/api/games/" + std::to_string(ids[0]) + "/recording";
    const httplib::Result early = client.Get(recording.c_str());
    // Everyone flies the same start today, so a recording shown now could be copied by those still
    // to fly. The refusal names the hour at which it opens.
    EXPECT_EQ(early->status, 403);
    EXPECT_EQ(answerOf(early)["code"], "flight_not_over");
    EXPECT_EQ(answerOf(early)["error"], "today's flight can be watched from 00:00 UTC");
    const std::string ownRecording =
        "/api/games/" + std::to_string(answerOf(ownAnswer)["id"].get<int64_t>()) + "/recording";
    // The rule holds for flights alone: a game from a ticket of its own can be watched at once, on
    // the same day.
    EXPECT_EQ(client.Get(ownRecording.c_str())->status, 200);
    // Moves the flight to a day long past in place of waiting for midnight. The same address then
    // has to give the recording, byte for byte.
    executeSql(board.database,
               "UPDATE games SET daily_date = '2000-01-01' WHERE daily_date = '" + today + "'");
    const httplib::Result late = client.Get(recording.c_str());
    EXPECT_EQ(late->status, 200);
    EXPECT_EQ(late->body, games[0]);
}

TEST(Tickets, AGameIsKnownByWhatItWasNotByItsFile) {
    const std::string game = shortGame(7);
    Recording parsed = parseRecording({game.begin(), game.end()}).value();
    const std::vector<uint8_t> reencoded = recordingBytes(parsed, 5);
    // Changed after the first copy was written, so reencoded differs in its encoding alone while
    // redated has another date as well.
    parsed.header.origin.startedAt = 978307200;
    const std::vector<uint8_t> redated = recordingBytes(parsed, 64);
    const std::string digest = verdictOf(game).gameDigest;
    EXPECT_EQ(digest.size(), 16u);
    // Neither the encoding nor the date enters the digest, so both copies match the original. That
    // is what lets the server see a known game in a file with a new hash.
    EXPECT_EQ(verdictOf({reencoded.begin(), reencoded.end()}).gameDigest, digest);
    EXPECT_EQ(verdictOf({redated.begin(), redated.end()}).gameDigest, digest);
    // Another start, another game; a refused recording has none.
    EXPECT_NE(verdictOf(shortGame(8)).gameDigest, digest);
    // Half a file cannot be replayed to its end, so it gets an empty digest; code that looks a
    // game up by digest has to reckon with that.
    EXPECT_EQ(verdictOf(game.substr(0, game.size() / 2)).gameDigest, "");
}

TEST(Tickets, AHeadlessGamesClockPairsExactlyAndAHalfPaceOneDrawsApart) {
    const ClockPairing exact = verdictOf(shortGame(5)).clocks;
    ASSERT_TRUE(exact.timeOfDayRead);
    // The game began at eight o'clock, 28800 seconds, and the offset has to come out as that plus
    // 0.05, to within a microsecond.
    EXPECT_NEAR(exact.lowestOffset, 8 * 3600 + 0.05, 1e-6);
    // The headless host's clocks run together, so the two bounds meet. Any gap here would eat into
    // the millisecond that the pace rule allows.
    EXPECT_NEAR(exact.highestOffset, exact.lowestOffset, 1e-6);
    EXPECT_NEAR(exact.firstTimeOfDay, 8 * 3600 + 0.05, 0.1);
    const ReplayVerdict slowed = verdictOf(halfPaceGame(noon));
    // The slowed game replays without fault, so a replay by itself does not expose it; the clocks
    // have to.
    ASSERT_EQ(slowed.fault, VerdictFault::None) << slowed.reason;
    // Over a play of some seconds, the half-pace clock falls seconds behind.
    EXPECT_GT(slowed.clocks.lowestOffset - slowed.clocks.highestOffset, 1);
}

}  // namespace
