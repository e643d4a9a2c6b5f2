// script_test.cpp -- reading the headless host's script, and the host running it
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hosts/headless/script.h"
#include "tests/test_support.h"

namespace {

// A step written compactly: time, action, key, path.
struct Step {
    double time;
    ScriptAction action;
    uint8_t scanCode;
    bool extended;
    bool shifted;
    std::string path;
};

// Copies each parsed step, in script order, into the local type, which has the comparison and
// printing that EXPECT_EQ on whole vectors needs.
std::vector<Step> stepsOf(const Script& script) {
    std::vector<Step> steps;
    for (const ScriptStep& s : script.steps()) {
        steps.push_back({s.time, s.action, s.scanCode, s.extended, s.shifted, s.path});
    }
    return steps;
}

// Times are compared exactly, which works because the waits in the table add up without rounding,
// as 1 + 2.25 + 0.5 = 3.75 does.
bool operator==(const Step& a, const Step& b) {
    return a.time == b.time && a.action == b.action && a.scanCode == b.scanCode &&
           a.extended == b.extended && a.shifted == b.shifted && a.path == b.path;
}

// GoogleTest prints a mismatch through this operator. The scan code is cast to int because a
// uint8_t would come out as a character; the extended and shifted flags follow as two adjacent
// digits.
std::ostream& operator<<(std::ostream& out, const Step& s) {
    return out << "{" << s.time << " " << int(s.action) << " " << int(s.scanCode) << " "
               << s.extended << s.shifted << " " << s.path << "}";
}

constexpr auto Down = ScriptAction::KeyDown;
constexpr auto Up = ScriptAction::KeyUp;
constexpr auto Shot = ScriptAction::Screenshot;
constexpr auto Dump = ScriptAction::TextDump;
constexpr auto Quit = ScriptAction::Quit;

TEST(ParseScript, GoodScriptsGiveTimedSteps) {
    struct Case {
        const char* text;
        std::vector<Step> steps;
    };
    // Each expected list ends in a Quit at the sum of all waits, even after an explicit quit:
    // "wait 2, quit, wait 5" gives Quits at 2 and 7. A key line becomes a press and a release at
    // the same time. Shift is a flag on the step, not a key of its own, so a and A share 0x1E. A #
    // standing alone as the argument of key is the hash key, while a second one starts a comment.
    const Case cases[] = {
        {"", {{0, Quit, 0, false, false, ""}}},
        {"# only a comment\n\n   \n", {{0, Quit, 0, false, false, ""}}},
        {"wait 0.5\nkey Enter\n",
         {{0.5, Down, 0x1C, false, false, ""},
          {0.5, Up, 0x1C, false, false, ""},
          {0.5, Quit, 0, false, false, ""}}},
        {"wait 1\nwait 2.25 # two waits add up\ndown Up\nwait .5\nup Up\n",
         {{3.25, Down, 0x48, true, false, ""},
          {3.75, Up, 0x48, true, false, ""},
          {3.75, Quit, 0, false, false, ""}}},
        {"key a\nkey A\nkey !\nkey #\n",
         {{0, Down, 0x1E, false, false, ""},
          {0, Up, 0x1E, false, false, ""},
          {0, Down, 0x1E, false, true, ""},
          {0, Up, 0x1E, false, true, ""},
          {0, Down, 0x02, false, true, ""},
          {0, Up, 0x02, false, true, ""},
          {0, Down, 0x04, false, true, ""},
          {0, Up, 0x04, false, true, ""},
          {0, Quit, 0, false, false, ""}}},
        {"key # # presses the hash key\n",
         {{0, Down, 0x04, false, true, ""},
          {0, Up, 0x04, false, true, ""},
          {0, Quit, 0, false, false, ""}}},
        {"  screenshot shot.png\t\ntext out.txt\r\nwait 2\nquit\nwait 5\n",
         {{0, Shot, 0, false, false, "shot.png"},
          {0, Dump, 0, false, false, "out.txt"},
          {2, Quit, 0, false, false, ""},
          {7, Quit, 0, false, false, ""}}},
        {"key Escape\nkey Space\nkey F12\nkey Del\nkey LAlt\nkey /\nkey `\n",
         {{0, Down, 0x01, false, false, ""},
          {0, Up, 0x01, false, false, ""},
          {0, Down, 0x39, false, false, ""},
          {0, Up, 0x39, false, false, ""},
          {0, Down, 0x58, false, false, ""},
          {0, Up, 0x58, false, false, ""},
          {0, Down, 0x53, true, false, ""},
          {0, Up, 0x53, true, false, ""},
          {0, Down, 0x38, false, false, ""},
          {0, Up, 0x38, false, false, ""},
          {0, Down, 0x35, false, false, ""},
          {0, Up, 0x35, false, false, ""},
          {0, Down, 0x29, false, false, ""},
          {0, Up, 0x29, false, false, ""},
          {0, Quit, 0, false, false, ""}}},
    };
    for (const Case& c : cases) {
        const Result<Script> script = parseScript(c.text);
        // An ASSERT, because value() on the next line needs a parsed script; a wrong list of steps
        // only marks its case, and the loop goes on.
        ASSERT_TRUE(script) << c.text << ": " << script.error();
        EXPECT_EQ(stepsOf(script.value()), c.steps) << c.text;
    }
}

TEST(ParseScript, BadLinesAreRefusedWithLineAndReason) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"jump 3\n", "line 1: unknown command: jump"},
        {"wait 1\n\n# fine so far\nwait x\n", "line 4: bad number of seconds: x"},
        {"wait -1\n", "line 1: bad number of seconds: -1"},
        {"wait 1s\n", "line 1: bad number of seconds: 1s"},
        {"wait inf\n", "line 1: bad number of seconds: inf"},
        {"wait nan\n", "line 1: bad number of seconds: nan"},
        {"wait\n", "line 1: wait needs an argument"},
        {"wait 1 2\n", "line 1: too many arguments to wait"},
        {"key\n", "line 1: key needs an argument"},
        {"key #x\n", "line 1: key needs an argument"},
        {"key Return\n", "line 1: unknown key: Return"},
        {"key enter\n", "line 1: unknown key: enter"},
        {"down F13\n", "line 1: unknown key: F13"},
        {"up ab\n", "line 1: unknown key: ab"},
        {"key \x01\n", "line 1: unknown key: \x01"},
        {"screenshot\n", "line 1: screenshot needs an argument"},
        {"text a b\n", "line 1: too many arguments to text"},
        {"quit now\n", "line 1: too many arguments to quit"},
        {"Wait 1\n", "line 1: unknown command: Wait"},
        {"wait 1e308\nwait 1e308\nkey a\n", "line 2: the waits add up to too many seconds"},
    };
    for (const Case& c : cases) {
        const Result<Script> script = parseScript(c.text);
        ASSERT_FALSE(script) << c.text;
        // The error is a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(script.error(), c.error) << c.text;
    }
}

TEST(ScriptKey, EveryPrintableCharacterIsAKey) {
    // Runs over ASCII 0x21 to 0x7E. The space is left out because it separates words in a script;
    // its key is written Space. The final increment gives 127, which still fits a signed char.
    for (char character = '!'; character <= '~'; ++character) {
        ScriptKey key;
        EXPECT_TRUE(scriptKey(std::string(1, character), key)) << character;
    }
    ScriptKey key;
    EXPECT_FALSE(scriptKey(" ", key));
    EXPECT_FALSE(scriptKey("", key));
}

// The host runs the steps at their times, with auto-repeat for a held key.
TEST(HeadlessHost, DeliversKeysAtTheirTimesWithAutoRepeat) {
    // The waits put the press at 1 s, the release at 1.75 s and the closing Quit at 2.75 s.
    TestMachine machine("wait 1\ndown x\nwait 0.75\nup x\nwait 1\n");
    HeadlessHost& host = *machine.host;
    std::vector<HostEvent> events;
    std::vector<double> downTimes;
    std::vector<bool> repeats;
    // Polled every millisecond, so each event is seen within one poll of its time.
    constexpr double poll = 0.001;
    // 3000 polls of 1 ms reach 3 s, past the Quit at 2.75 s. Each time is worked out from the
    // tick, so rounding errors do not pile up.
    for (int tick = 0; tick <= 3000; ++tick) {
        host.sleepUntil(tick * poll);
        // Emptied before each pump so that an event from an earlier poll is not counted again.
        events.clear();
        host.pumpEvents(screenView(*machine), events);
        for (const HostEvent& event : events) {
            if (event.type == HostEventType::KeyDown) {
                downTimes.push_back(host.monotonicSeconds());
                repeats.push_back(event.repeat);
            }
            // 0x2D is the x key. Releases and the Quit pass through here as well, so no other key
            // may turn up at any poll.
            EXPECT_TRUE(event.scanCode == 0x2D || event.type == HostEventType::Quit);
        }
    }
    // The press at 1, the first repeat 0.5 s later, then ten a second until the release.
    ASSERT_EQ(downTimes.size(), 4u);
    // Repeats fall at 1.5, 1.6 and 1.7 s; the next would be due at 1.8 s, after the release at
    // 1.75 s, which makes four presses in all. The tolerance of one and a half polls covers the
    // poll that first sees an event, plus rounding.
    EXPECT_NEAR(downTimes[0], 1.0, 1.5 * poll);
    EXPECT_NEAR(downTimes[1], 1.5, 1.5 * poll);
    EXPECT_NEAR(downTimes[2], 1.6, 1.5 * poll);
    EXPECT_NEAR(downTimes[3], 1.7, 1.5 * poll);
    // Only the first press is a fresh one; the game side can tell the others apart by their repeat
    // flag.
    EXPECT_EQ(repeats, (std::vector<bool>{false, true, true, true}));
}

// However a script is made, the host comes to its end: a fatal report waiting for a key ends.
TEST(Script, AlwaysEndsInAQuit) {
    ScriptStep late;
    late.time = 7;
    late.action = ScriptAction::TextDump;
    struct Case {
        const char* name;
        Script script;
        double endTime;
    };
    // The end time is a lower bound: a step at 7 in a script meant to end at 3 moves the Quit to
    // 7, so that the step still comes before it.
    const Case cases[] = {
        {"idle for no time", idleScript(0), 0},
        {"idle for 2.5 s", idleScript(2.5), 2.5},
        {"a step after the end time", Script({late}, 3), 7},
        {"a parsed empty text", testScript(""), 0},
    };
    for (const Case& c : cases) {
        // back() on an empty vector is undefined, so an empty script has to stop the test here.
        ASSERT_FALSE(c.script.steps().empty()) << c.name;
        EXPECT_EQ(c.script.steps().back().action, ScriptAction::Quit) << c.name;
        EXPECT_EQ(c.script.steps().back().time, c.endTime) << c.name;
    }
    // This script holds no key, so the wait inside fatalError has just the Quit at time 0 to end
    // it.
    HeadlessHost host(idleScript(0), 12 * 3600.0);
    Machine pc(host);
    EXPECT_EQ(fatalMessageOf(pc, [&] { fatalError(pc, "Illegal function call"); }),
              "Illegal function call");
}

TEST(HeadlessHost, NothingRunsAfterQuit) {
    const std::string directory = freshDirectory("after-quit");
    // Both steps are due at time 0, so the time alone would let the text dump run; it is its place
    // after the quit that must stop it.
    TestMachine machine("quit\ntext " + directory + "/late.txt\n");
    std::vector<HostEvent> events;
    machine.host->pumpEvents(screenView(*machine), events);
    // Exactly one event also shows that the Quit closing every parsed script is not delivered on
    // top of the written one.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, HostEventType::Quit);
    EXPECT_FALSE(std::filesystem::exists(directory + "/late.txt"));
    events.clear();
    // A second pump must not resume the steps left behind the quit or report the Quit again.
    machine.host->pumpEvents(screenView(*machine), events);
    EXPECT_TRUE(events.empty());
}

}  // namespace
