// game_flow_test.cpp -- whole games on the headless host, in process
#include "game/game_flow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/game_state.h"
#include "tests/autopilot.h"
#include "tests/test_support.h"

namespace {

// Runs the game in a folder that holds the data files.
struct DataFolder {
    DataFolder() : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(SKYWARD_DATA_DIR);
    }
    ~DataFolder() { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
};

TEST(GameFlow, AWonRoundLeadsToTheNextBriefing) {
    DataFolder folder;
    AutopilotHost host("wait 0.5\nkey Enter\nwait 600\n", 2);
    Machine pc(host);
    Game game(pc);
    host.game = &game;
    EXPECT_EQ(programEndStatus(game.pc, [&] { runGame(game); }), 0);
    EXPECT_EQ(game.state.roundNumber, 2);
    const std::string indent(29, ' ');
    EXPECT_NE(host.briefing.find(indent + "Round 2\n" + indent + "Velocity:    88\n" + indent +
                                 "Distance:    3380\n" + indent + "Gravity:     .01\n\n" + indent +
                                 "Press <Enter>\n"),
              std::string::npos)
        << host.briefing;
}

}  // namespace
