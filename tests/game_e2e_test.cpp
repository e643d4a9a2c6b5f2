// game_e2e_test.cpp -- the skyward binary played through its screens by headless scripts
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tests/game_runs.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// A folder with the data files and a script; runs the game there with a trace.
struct GameRun {
    GameRun(const std::string& name, const std::string& script) : folder(freshDirectory(name)) {
        copyDataFiles(folder);
        writeTextFile(folder + "/play.txt", script);
        result = runSkyward("--headless --script play.txt --trace trace.csv", folder);
        trace = readTrace(folder + "/trace.csv");
    }
    std::string text(const std::string& file) const { return readTextFile(folder + "/" + file); }
    std::string row(const std::string& file, int row) const {
        std::istringstream lines(text(file));
        std::string line;
        for (int at = 0; at < row; ++at)
            std::getline(lines, line);
        return line;
    }

    std::string folder;
    RunResult result;
    std::vector<TraceRow> trace;
};

TEST(Game, FromTheTitleToGameOverAgainstTheLeftWall) {
    GameRun run("left-wall",
                "wait 1\ntext title.txt\nkey a\nwait 0.5\ntext briefing.txt\n"
                "key Escape\nwait 0.5\nkey Enter\nwait 40\ntext over.txt\n"
                "key Escape\nwait 0.5\nkey Enter\nwait 5\nscreenshot never.png\n");
    EXPECT_EQ(run.result.status, 0) << run.result.output;
    const std::string indent(29, ' ');
    EXPECT_EQ(run.row("briefing.txt", 10), indent + "Round 1");
    EXPECT_EQ(run.row("briefing.txt", 11), indent + "Velocity:    84");
    EXPECT_EQ(run.row("briefing.txt", 12), indent + "Distance:    2600");
    EXPECT_EQ(run.row("briefing.txt", 13), indent + "Gravity:     .005");
    EXPECT_EQ(run.row("briefing.txt", 14), "");
    EXPECT_EQ(run.row("briefing.txt", 15), indent + "Press <Enter>");
    EXPECT_EQ(run.row("over.txt", 15), std::string(31, ' ') + "GAME OVER - LVL 1");
    ASSERT_FALSE(run.trace.empty());
    const TraceRow& last = run.trace.back();
    EXPECT_LE(last.energy, 0);
    EXPECT_EQ(run.row("over.txt", 16),
              std::string(31, ' ') + "        " + std::to_string(last.progress) + "%");
    // With no Space the ship swings to 30 degrees and meets the left wall: a hit puts it back
    // at 100.
    EXPECT_EQ(last.heading, 30);
    EXPECT_EQ(last.shipX, 100);
    // The game over screen ended the program at the second Enter, before the screenshot.
    EXPECT_FALSE(fs::exists(run.folder + "/never.png"));
    EXPECT_EQ(fs::directory_entry(run.folder + "/title.gif").file_size(),
              fs::directory_entry(fs::path(SKYWARD_DATA_DIR) / "title.gif").file_size());
}

TEST(Game, EnterFromTheTitlePassesTheFirstBriefing) {
    GameRun run("enter-title", "wait 1\nkey Enter\nwait 1\nkey Escape\nwait 1\nkey Enter\n");
    EXPECT_EQ(run.result.status, 0) << run.result.output;
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back().key, "27");
    // Play began right after the title: about a second of frames before the Escape.
    EXPECT_GT(run.trace.back().frame, 50);
}

TEST(Game, EscapeEndsThePlayAfterThatFrame) {
    GameRun run("escape",
                "wait 0.5\nkey a\nwait 0.5\nkey Enter\nwait 2\nkey Escape\n"
                "wait 0.2\ntext over.txt\nkey Enter\n");
    EXPECT_EQ(run.result.status, 0) << run.result.output;
    ASSERT_FALSE(run.trace.empty());
    int escapes = 0;
    for (const TraceRow& row : run.trace)
        escapes += row.key == "27";
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(run.trace.back().key, "27");
    EXPECT_EQ(run.row("over.txt", 15), std::string(31, ' ') + "GAME OVER - LVL 1");
}

// Alt and Ctrl change these keys as a PC's do: Alt+Space is still Space, which steers, and
// Ctrl+Enter is character 10, which is not the Enter that leaves the briefing.
TEST(Game, AltSpaceSteersAndCtrlEnterIsNoEnter) {
    GameRun run("alt-ctrl",
                "wait 0.5\nkey a\nwait 0.5\ndown LCtrl\nkey Enter\nup LCtrl\nwait 0.5\n"
                "text briefing.txt\nkey Enter\nwait 0.5\ndown LAlt\nkey Space\nup LAlt\n"
                "wait 0.5\nkey Escape\nwait 0.5\nkey Enter\n");
    EXPECT_EQ(run.result.status, 0) << run.result.output;
    EXPECT_EQ(run.row("briefing.txt", 10), std::string(29, ' ') + "Round 1")
        << "Ctrl+Enter left the briefing";
    ASSERT_FALSE(run.trace.empty()) << "Enter did not leave the briefing";
    int spaces = 0, rightTurns = 0;
    for (size_t at = 0; at < run.trace.size(); ++at) {
        spaces += run.trace[at].key == "32";
        rightTurns += at > 0 && run.trace[at].heading > run.trace[at - 1].heading;
    }
    EXPECT_EQ(spaces, 1) << "Alt+Space was not read as Space";
    EXPECT_EQ(rightTurns, 1) << "Alt+Space did not steer";
}

TEST(Game, FlightModelFrameByFrame) {
    GameRun run("flight",
                "wait 0.5\nkey a\nwait 0.5\nkey Enter\nwait 0.3\nkey Space\n"
                "wait 0.03\nkey Space\nwait 0.03\nkey Space\nwait 0.5\nkey Space\n"
                "wait 1.5\nkey Escape\nwait 0.5\nkey Enter\n");
    ASSERT_GT(run.trace.size(), 20u);
    const TraceRow& first = run.trace.front();
    EXPECT_EQ(first.timeStep, 0.01f);  // rate 100, scale 1
    EXPECT_EQ(first.heading, 120);
    // The heading changes only on steering ticks, at least 0.12 s of clock apart: by +15 when
    // a Space was read since the last tick, however many, else by -15.
    double lastTick = first.clock;
    bool spaceSinceTick = false;
    int rightTurns = 0;
    for (size_t at = 1; at < run.trace.size(); ++at) {
        spaceSinceTick = spaceSinceTick || run.trace[at].key == "32";
        const int before = run.trace[at - 1].heading;
        const int now = run.trace[at].heading;
        if (now == before)
            continue;
        EXPECT_EQ(now - before, spaceSinceTick ? 15 : -15) << "frame " << run.trace[at].frame;
        rightTurns += now > before;
        const double tickClock = run.trace[at].clock;
        EXPECT_GE(tickClock - lastTick, 0.12 - 1e-9);
        lastTick = tickClock;
        spaceSinceTick = false;
    }
    EXPECT_GE(rightTurns, 2);
    EXPECT_LE(rightTurns, 3);
    // The ship moves by velocity times time step, in floats.
    for (size_t at = 1; at < run.trace.size(); ++at) {
        const float y0 = run.trace[at - 1].shipY;
        const float step = run.trace[at].timeStep;
        const float speedBefore = run.trace[at - 1].speed;
        const double angle = run.trace[at].heading * double(3.141593f) / 180;
        const float velocityY = float(std::sin(angle) * double(speedBefore));
        EXPECT_EQ(run.trace[at].shipY, float(double(y0) - double(velocityY) * double(step)));
    }
}

}  // namespace
