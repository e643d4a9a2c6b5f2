// midnight_test.cpp -- a round played through midnight by the binary, checked in its trace
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game_runs.h"
#include "tests/test_support.h"

namespace {

constexpr double midnight = 86400;
constexpr int displayRate = 70;

// Starts ten seconds before midnight and waits on the briefing until three seconds before it;
// then a Space every 0.35 s keeps the ship in the shaft for well over ten seconds.
std::string midnightScript() {
    std::ostringstream script;
    script << "wait 0.5\nkey a\nwait 6.5\nkey Enter\nwait 0.2\n";
    for (int press = 0; press < 90; ++press)
        script << "key Space\nwait 0.35\n";
    script << "key Escape\nwait 0.5\nkey Enter\n";
    return script.str();
}

TEST(Midnight, ARoundFliesOnThroughMidnight) {
    const std::string folder = freshDirectory("midnight");
    copyDataFiles(folder);
    writeTextFile(folder + "/play.txt", midnightScript());
    const RunResult run = runSkyward(
        "--headless --script play.txt --start-time 23:59:50.00 --trace trace.csv", folder);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<TraceRow> trace = readTrace(folder + "/trace.csv");
    ASSERT_FALSE(trace.empty());
    const TraceRow& first = trace.front();
    const TraceRow& last = trace.back();
    // The round began before midnight and was still being flown five seconds after it (by
    // the count of frames at the display's rate, whatever the clock column says).
    ASSERT_EQ(last.round, 1);
    ASSERT_LT(first.clock, midnight - 2);
    ASSERT_GT(first.clock + double(trace.size()) / displayRate, midnight + 5)
        << "the ship did not live through midnight";

    // No rate of 0, no empty time step, no step back.
    EXPECT_EQ(traceFaults(trace), std::vector<std::string>{});
    // The steering ticks keep coming: the heading changes every few ticks (at most half a
    // second of frames apart) up to the last frame, which is well past midnight.
    const int changeGapFrames = displayRate / 2;
    int lastChange = first.frame;
    for (size_t at = 1; at < trace.size(); ++at) {
        if (trace[at].heading == trace[at - 1].heading)
            continue;
        EXPECT_LT(trace[at].frame - lastChange, changeGapFrames) << "frame " << trace[at].frame;
        lastChange = trace[at].frame;
    }
    EXPECT_LT(last.frame - lastChange, changeGapFrames) << "no turn since frame " << lastChange;
    // The measured rate stays the display's across midnight (after the first second, in
    // which it is still the start value), and the time scale keeps growing once a second.
    for (const TraceRow& row : trace) {
        if (row.frame <= displayRate)
            continue;
        EXPECT_LE(std::abs(row.frameRate - displayRate), 2) << "frame " << row.frame;
    }
    EXPECT_GE(last.secondsCounted, last.frame / displayRate);
}

}  // namespace
