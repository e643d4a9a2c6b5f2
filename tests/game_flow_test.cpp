// game_flow_test.cpp -- whole games on the headless host, in process
#include "game/game_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "game/game_state.h"
#include "platform/host/screen_image.h"
#include "tests/test_support.h"

namespace {

constexpr uint8_t spaceScan = 0x39;

// Steers like a careful player: Space whenever the ship has drifted left of the shaft's
// middle and is not already turning right. Once round `lastRound` is briefed it keeps the
// briefing's text and ends the program.
class AutopilotHost : public HeadlessHost {
public:
    AutopilotHost(const std::string& scriptText, int lastRound)
        : HeadlessHost(parse(scriptText), 12 * 3600.0), lastRound_(lastRound) {}

    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override {
        HeadlessHost::pumpEvents(screen, events);
        if (!game) return;
        const GameState& state = game->state;
        if (state.roundNumber == lastRound_ && game->pc.vga.mode == Mode640x480x16) {
            briefing = screenText(screen);
            events.push_back({HostEventType::Quit});
            return;
        }
        const bool playing = game->pc.vga.mode == Mode320x200x256 && state.frameCount > 0;
        // The heading that brings the ship back to the middle: up to 30 degrees off straight
        // up, 90, for a ship far off the middle; the next tick turns -15 unless Space came.
        const double wanted = std::clamp(90 + (double(state.shipX) - shaftMiddle) / 2, 60.0, 120.0);
        if (playing && state.heading - 15 < wanted && state.pendingKey.empty()) {
            events.push_back({HostEventType::KeyDown, spaceScan});
            events.push_back({HostEventType::KeyUp, spaceScan});
        }
    }

    Game* game = nullptr;
    std::string briefing;

private:
    static constexpr float shaftMiddle = 78;

    static Script parse(const std::string& text) {
        Script script;
        std::string error;
        parseScript(text, script, error);
        return script;
    }

    int lastRound_;
};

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
    EXPECT_EQ(programEndStatus([&] { runGame(game); }), 0);
    EXPECT_EQ(game.state.roundNumber, 2);
    const std::string indent(29, ' ');
    EXPECT_NE(host.briefing.find(indent + "Round 2\n" + indent + "Velocity:    88\n" + indent +
                                 "Distance:    3380\n" + indent + "Gravity:     .01\n\n" +
                                 indent + "Press <Enter>\n"),
              std::string::npos)
        << host.briefing;
}

}  // namespace
