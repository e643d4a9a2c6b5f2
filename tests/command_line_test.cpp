// command_line_test.cpp -- the skyward command line
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// Splits each test line at whitespace and hands the words to parseCommandLine, as a shell would
// but without quoting, so no case can hold an argument with a space in it, and an empty line gives
// no arguments at all. Good lines are compared field by field with an expected CommandLine, and
// bad lines by the whole text of their error. The time of day parser is also tested on its own,
// where the empty text and leading spaces that this splitting cannot deliver are covered. A last
// test looks for option names in the usage text.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}

TEST(CommandLine, GoodCommandLines) {
    struct Case {
        const char* line;
        CommandLine expected;
    };
    // Builds an expected result from the defaults plus the one change given. Each case thus also
    // states that its options leave the other compared fields alone.
    auto with = [](auto change) {
        CommandLine options;
        change(options);
        return options;
    };
    // The empty line must give the plain defaults. An option given twice keeps its later value, so
    // linear followed by sharp is Sharp. The window case 1x99999 holds the smallest width and the
    // largest height accepted; 0 and 100000 are refused in the next test.
    const Case cases[] = {
        {"", CommandLine{}},
        {"--fullscreen --mute",
         with([](CommandLine& o) { o.window.fullscreen = o.window.mute = true; })},
        {"--window 800x600",
         with([](CommandLine& o) { o.window.windowWidth = 800, o.window.windowHeight = 600; })},
        {"--window 1x99999",
         with([](CommandLine& o) { o.window.windowWidth = 1, o.window.windowHeight = 99999; })},
        {"--headless --script run.txt", with([](CommandLine& o) {
             o.headless = true;
             o.scriptPath = "run.txt";
         })},
        {"--script run.txt --headless --start-time 23:59:50.00", with([](CommandLine& o) {
             // The same pair as in the case before but in the other order, since the rule that
             // joins them can only be judged once all words are read.
             o.headless = true;
             o.scriptPath = "run.txt";
             // 23 hours are 82800 seconds, 59 minutes 3540, and with the last 50 that makes 86390.
             o.startTimeOfDay = 86390;
         })},
        {"--help", with([](CommandLine& o) { o.help = true; })},
        {"--version", with([](CommandLine& o) { o.version = true; })},
        {"--scaling nearest --integer", with([](CommandLine& o) {
             o.window.scaling = Scaling::Nearest;
             o.window.integerScaling = true;
         })},
        {"--scaling linear --scaling sharp",
         with([](CommandLine& o) { o.window.scaling = Scaling::Sharp; })},
        {"--scaling linear", with([](CommandLine& o) { o.window.scaling = Scaling::Linear; })},
        {"--frame-stats --mute",
         with([](CommandLine& o) { o.window.frameStats = o.window.mute = true; })},
        {"--record game.rec --trace t.csv", with([](CommandLine& o) {
             o.recordPath = "game.rec";
             o.tracePath = "t.csv";
         })},
        {"--headless --replay game.rec", with([](CommandLine& o) {
             // A replay can stand in for the script that a headless run otherwise needs.
             o.headless = true;
             o.replayPath = "game.rec";
         })},
        {"--headless --replay game.rec --script shots.txt", with([](CommandLine& o) {
             // A replay does not exclude a script: both paths are kept.
             o.headless = true;
             o.replayPath = "game.rec";
             o.scriptPath = "shots.txt";
         })},
        {"--replay game.rec", with([](CommandLine& o) { o.replayPath = "game.rec"; })},
        {"--headless --replay game.rec --replay-anyway", with([](CommandLine& o) {
             o.headless = o.replayAnyway = true;
             o.replayPath = "game.rec";
         })},
        {"--recording-info game.rec",
         with([](CommandLine& o) { o.recordingInfoPath = "game.rec"; })},
        {"--board https://board.example/ --name Ada_1.x", with([](CommandLine& o) {
             // The address is kept as typed, with its final slash; it is checked here but not
             // rewritten.
             o.board = "https://board.example/";
             o.playerName = "Ada_1.x";
         })},
        {"--board none", with([](CommandLine& o) { o.board = "none"; })},
        {"--board http://b:8000 --top", with([](CommandLine& o) {
             // The period after --top may be left out, and topPeriod then keeps its default.
             o.board = "http://b:8000";
             o.top = true;
         })},
        {"--top week --json", with([](CommandLine& o) {
             // The word after --top is taken as its value only when it is a known period. No board
             // is named here and the line is still good, so a missing board is no error at this
             // stage.
             o.top = o.json = true;
             o.topPeriod = "week";
         })},
        {"--top day --board http://b", with([](CommandLine& o) {
             o.top = true;
             o.topPeriod = "day";
             o.board = "http://b";
         })},
        {"--watch 17 --fullscreen", with([](CommandLine& o) {
             // The watched game stays text, because it may be a link as well as a number. A number
             // passes without a board on the line.
             o.watch = "17";
             o.window.fullscreen = true;
         })},
    };
    for (const Case& c : cases) {
        const Result<CommandLine> parsed = parseCommandLine(words(c.line));
        // Must stop the test on a refusal, since value() below needs a parsed result.
        ASSERT_TRUE(parsed) << c.line << ": " << parsed.error();
        const CommandLine& options = parsed.value();
        // The fields are compared one at a time, so a field added to CommandLine goes unchecked
        // until it gets a line here.
        EXPECT_EQ(options.headless, c.expected.headless) << c.line;
        EXPECT_EQ(options.scriptPath, c.expected.scriptPath) << c.line;
        EXPECT_EQ(options.startTimeOfDay, c.expected.startTimeOfDay) << c.line;
        EXPECT_EQ(options.window.fullscreen, c.expected.window.fullscreen) << c.line;
        EXPECT_EQ(options.window.windowWidth, c.expected.window.windowWidth) << c.line;
        EXPECT_EQ(options.window.windowHeight, c.expected.window.windowHeight) << c.line;
        EXPECT_EQ(options.window.mute, c.expected.window.mute) << c.line;
        EXPECT_EQ(options.help, c.expected.help) << c.line;
        EXPECT_EQ(options.version, c.expected.version) << c.line;
        EXPECT_EQ(options.window.scaling, c.expected.window.scaling) << c.line;
        EXPECT_EQ(options.window.integerScaling, c.expected.window.integerScaling) << c.line;
        EXPECT_EQ(options.window.frameStats, c.expected.window.frameStats) << c.line;
        EXPECT_EQ(options.tracePath, c.expected.tracePath) << c.line;
        EXPECT_EQ(options.recordPath, c.expected.recordPath) << c.line;
        EXPECT_EQ(options.replayPath, c.expected.replayPath) << c.line;
        EXPECT_EQ(options.replayAnyway, c.expected.replayAnyway) << c.line;
        EXPECT_EQ(options.recordingInfoPath, c.expected.recordingInfoPath) << c.line;
        EXPECT_EQ(options.board, c.expected.board) << c.line;
        EXPECT_EQ(options.playerName, c.expected.playerName) << c.line;
        EXPECT_EQ(options.top, c.expected.top) << c.line;
        EXPECT_EQ(options.topPeriod, c.expected.topPeriod) << c.line;
        EXPECT_EQ(options.json, c.expected.json) << c.line;
        EXPECT_EQ(options.watch, c.expected.watch) << c.line;
    }
    // The cases above take their defaults from CommandLine itself and would follow any change to
    // it, so the default size and the noon start are pinned here as numbers.
    EXPECT_EQ(CommandLine{}.window.windowWidth, 960);
    EXPECT_EQ(CommandLine{}.window.windowHeight, 720);
    EXPECT_EQ(CommandLine{}.startTimeOfDay, 12 * 3600);
}

TEST(CommandLine, BadCommandLinesAreRefused) {
    struct Case {
        const char* line;
        const char* error;
    };
    // Apart from its one fault a line is kept valid where it can be, so that the message belongs
    // to the rule under test: the last case has its script, and only --watch is wrong with
    // --headless. A value missing at the end is reported before the rules on combinations, as
    // --headless --script shows. The word month is no period, so --top leaves it and it is then
    // refused as an unknown option. The long name has 17 letters, one over the limit.
    const Case cases[] = {
        {"--bogus", "unknown option --bogus"},
        {"fullscreen", "unknown option fullscreen"},
        {"--window", "--window needs a value"},
        {"--window 800", "--window wants WIDTHxHEIGHT, not 800"},
        {"--window 800x", "--window wants WIDTHxHEIGHT, not 800x"},
        {"--window 0x600", "--window wants WIDTHxHEIGHT, not 0x600"},
        {"--window -800x600", "--window wants WIDTHxHEIGHT, not -800x600"},
        {"--window 800X600", "--window wants WIDTHxHEIGHT, not 800X600"},
        {"--window 100000x600", "--window wants WIDTHxHEIGHT, not 100000x600"},
        {"--headless", "--headless and --script FILE go together"},
        {"--script run.txt", "--headless and --script FILE go together"},
        {"--replay game.rec --script run.txt", "--headless and --script FILE go together"},
        {"--replay", "--replay needs a value"},
        {"--headless --script run.txt --replay-anyway", "--replay-anyway goes with --replay FILE"},
        {"--recording-info", "--recording-info needs a value"},
        {"--record", "--record needs a value"},
        {"--headless --replay a.rec --record b.rec", "--record and --replay do not go together"},
        {"--headless --script", "--script needs a value"},
        {"--start-time", "--start-time needs a value"},
        {"--start-time 24:00:00.00", "--start-time wants HH:MM:SS.cc, not 24:00:00.00"},
        {"--start-time noon", "--start-time wants HH:MM:SS.cc, not noon"},
        {"--scaling", "--scaling needs a value"},
        {"--scaling smooth", "--scaling wants sharp, nearest or linear, not smooth"},
        {"--scaling Sharp", "--scaling wants sharp, nearest or linear, not Sharp"},
        {"--headless --script run.txt --frame-stats",
         "--frame-stats is for the window, not --headless"},
        {"--board", "--board needs a value"},
        {"--board ftp://b", "--board wants an http:// or https:// address, not ftp://b"},
        {"--board b.example", "--board wants an http:// or https:// address, not b.example"},
        {"--board http://", "--board wants an http:// or https:// address, not http://"},
        {"--name", "--name needs a value"},
        {"--name Ada!", "--name wants 1 to 16 letters, digits, spaces and .-_, not Ada!"},
        {"--name Abcdefghijklmnopq",
         "--name wants 1 to 16 letters, digits, spaces and .-_, not Abcdefghijklmnopq"},
        {"--top month", "unknown option month"},
        {"--json", "--json goes with --top"},
        {"--board none --top", "--top wants a board, not --board none"},
        {"--watch", "--watch needs a value"},
        {"--watch 3 --replay a.rec", "--watch does not go with --replay or --record"},
        {"--watch 3 --record a.rec", "--watch does not go with --replay or --record"},
        {"--headless --script s.txt --watch 3", "--watch is for the window, not --headless"},
    };
    for (const Case& c : cases) {
        const Result<CommandLine> parsed = parseCommandLine(words(c.line));
        ASSERT_FALSE(parsed) << c.line;
        // Compares the whole message, so a change of wording in the parser has to be made in this
        // table too.
        EXPECT_EQ(parsed.error(), c.error) << c.line;
    }
}

TEST(TimeOfDay, HoursMinutesSecondsAndHundredths) {
    struct Case {
        const char* text;
        bool good;
        double seconds;
    };
    // Hours, minutes and seconds need two digits each, and the fraction is optional with one or
    // two digits. It is read as a decimal, so .5 is half a second and 01:02:03.5 gives 3600 + 120
    // + 3.5 = 3723.5. The day ends at 23:59:59.99, and 24:00:00.00 is refused rather than wrapped
    // to 0. A point with no digits after it, a third digit and a leading space are refused as
    // well.
    const Case cases[] = {
        {"00:00:00.00", true, 0},     {"12:00:00.00", true, 43200},
        {"23:59:50.00", true, 86390}, {"23:59:59.99", true, 86399.99},
        {"01:02:03", true, 3723},     {"01:02:03.5", true, 3723.5},
        {"24:00:00.00", false, 0},    {"12:60:00.00", false, 0},
        {"12:00:60.00", false, 0},    {"1:00:00.00", false, 0},
        {"12:00:00.123", false, 0},   {"12:00:00.", false, 0},
        {"12-00-00.00", false, 0},    {"", false, 0},
        {" 12:00:00.00", false, 0},
    };
    for (const Case& c : cases) {
        const Result<double> seconds = parseTimeOfDay(c.text);
        EXPECT_EQ(seconds.ok(), c.good) << c.text;
        // Tests the result again because the check above lets the loop go on after a mismatch, and
        // a refused text has no value to read.
        if (c.good && seconds) {
            // Allows for the last bits of rounding, as 86399.99 has no exact binary form.
            EXPECT_DOUBLE_EQ(seconds.value(), c.seconds) << c.text;
        }
    }
}

TEST(CommandLine, UsageNamesEveryOption) {
    const std::string usage = usageText();
    for (const char* option :
         {"--fullscreen", "--window WxH", "--mute", "--headless", "--script", "--start-time",
          "--frame-stats", "--scaling", "--integer", "--help", "--version", "--board URL",
          "--name NAME", "--top [day|week|all]", "--json", "--watch ID-OR-LINK"}) {
        // Any place in the text will do, so the layout is free to change. Where an entry includes
        // a placeholder, such as WxH or the list of periods, that wording must match too.
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

}  // namespace
