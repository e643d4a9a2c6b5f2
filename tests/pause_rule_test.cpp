// pause_rule_test.cpp -- the pause's table: each input in each state, and the key that ends it
#include "hosts/common/pause_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Keys and taps share one range of source numbers. The tap's 0x1000 equals none of the three keys,
// so holding back one source's release can't catch another's.
constexpr PauseSource space = 0x39, enter = 0x1C, pauseKey = 0x45, tap = 0x1000;
constexpr PauseState running = PauseState::Running, byPlayer = PauseState::ByPlayer,
                     byViewer = PauseState::ByViewer;
// A change marks the step at which the state switches, not the state itself: a focus loss in a
// game that is already paused gives None.
constexpr PauseChange none = PauseChange::None, pauses = PauseChange::Pause,
                      resumes = PauseChange::Resume;
// Named so that the table's rows read as words. Inside Step the member of the same name hides the
// constant, while the rows below use the constant.
constexpr bool toGame = true, dropped = false;

// The third value marks the Pause key, so the rule is told of it beside the source number. repeat
// and release set it the same way, as the key's repeats and release are to be dropped in a running
// game too.
PauseInput press(PauseSource source) {
    return {PauseMove::Press, source, source == pauseKey};
}
PauseInput repeat(PauseSource source) {
    return {PauseMove::Repeat, source, source == pauseKey};
}
PauseInput release(PauseSource source) {
    return {PauseMove::Release, source, source == pauseKey};
}
// These inputs name no source. A pad press that ends a pause therefore leaves nothing to match its
// release against, and the table expects that release to reach the game, unlike a key's.
constexpr PauseInput padPress{PauseMove::PadPress}, padRelease{PauseMove::PadRelease},
    focusLoss{PauseMove::FocusLoss}, quit{PauseMove::Quit};

// One input with the verdict it must get and the state it must leave behind. The verdict's two
// parts vary freely: a quit in a pause both resumes and reaches the game, while a key that ends
// the pause resumes and is dropped.
struct Step {
    PauseInput input;
    bool toGame;
    PauseChange change;
    PauseState after;
};

// `ender` is the source that ended an earlier pause and whose release is still to be held back, or
// nullopt for none. It is not compared after a step; a wrong value shows in how later steps treat
// that source.
struct Case {
    const char* name;
    PauseState start;
    std::optional<PauseSource> ender;
    std::vector<Step> steps;
};

TEST(PauseRule, EachInputInEachState) {
    // The order of the steps matters, as each builds on the one before. Take the player's pause
    // ended by a key: press(space) resumes and is dropped, and so is its repeat; Enter meanwhile
    // passes, being another source; release(space) is dropped as well and frees the key, so the
    // next press(space) reaches the game.
    const Case cases[] = {
        // Running.
        {"keys, taps and pads reach a running game",
         running,
         std::nullopt,
         {{press(space), toGame, none, running},
          {repeat(space), toGame, none, running},
          {release(space), toGame, none, running},
          {press(tap), toGame, none, running},
          {release(tap), toGame, none, running},
          {padPress, toGame, none, running},
          {padRelease, toGame, none, running},
          {quit, toGame, none, running}}},
        {"the Pause key pauses, its repeats and release do nothing",
         running,
         std::nullopt,
         {{repeat(pauseKey), dropped, none, running},
          {release(pauseKey), dropped, none, running},
          {press(pauseKey), dropped, pauses, byPlayer}}},
        {"a focus loss pauses", running, std::nullopt, {{focusLoss, dropped, pauses, byPlayer}}},
        // Paused by the player.
        {"a key's press ends the pause and nothing of it reaches the game until let go",
         byPlayer,
         std::nullopt,
         {{press(space), dropped, resumes, running},
          {repeat(space), dropped, none, running},
          {press(enter), toGame, none, running},
          {release(space), dropped, none, running},
          {press(space), toGame, none, running},
          {release(space), toGame, none, running}}},
        {"a tap ends the pause and its release is kept",
         byPlayer,
         std::nullopt,
         {{press(tap), dropped, resumes, running}, {release(tap), dropped, none, running}}},
        {"the Pause key ends the pause as any key does",
         byPlayer,
         std::nullopt,
         {{press(pauseKey), dropped, resumes, running},
          {repeat(pauseKey), dropped, none, running},
          {release(pauseKey), dropped, none, running},
          {press(pauseKey), dropped, pauses, byPlayer}}},
        {"a repeat, a focus loss and the Pause key's release keep the pause",
         byPlayer,
         std::nullopt,
         {{repeat(space), dropped, none, byPlayer},
          {focusLoss, dropped, none, byPlayer},
          {release(pauseKey), dropped, none, byPlayer}}},
        {"what is let go of in the pause reaches the game",
         byPlayer,
         std::nullopt,
         {{release(space), toGame, none, byPlayer},
          {release(tap), toGame, none, byPlayer},
          {padRelease, toGame, none, byPlayer}}},
        {"a pad's button or trigger ends the pause and is kept",
         byPlayer,
         std::nullopt,
         {{padPress, dropped, resumes, running}, {padRelease, toGame, none, running}}},
        {"a quit ends the pause and reaches the game",
         byPlayer,
         std::nullopt,
         {{quit, toGame, resumes, running}}},
        // The key that ended a pause, in the next.
        {"the ender's release in a new pause is kept and does not end it",
         byPlayer,
         space,
         {{repeat(space), dropped, none, byPlayer},
          {release(space), dropped, none, byPlayer},
          {release(space), toGame, none, byPlayer}}},
        {"a new press of the ender, whose release was missed, is the game's again",
         running,
         space,
         {{press(space), toGame, none, running}, {release(space), toGame, none, running}}},
        {"a focus loss with the ender held pauses, and the ender's press goes on",
         running,
         space,
         {{focusLoss, dropped, pauses, byPlayer},
          {press(space), dropped, resumes, running},
          {release(space), dropped, none, running}}},
        // Paused by a replay's viewer.
        {"keys, taps, pads and the Pause key do nothing in the viewer's pause",
         byViewer,
         std::nullopt,
         {{press(space), dropped, none, byViewer},
          {repeat(space), dropped, none, byViewer},
          {release(space), dropped, none, byViewer},
          {press(tap), dropped, none, byViewer},
          {press(pauseKey), dropped, none, byViewer},
          {padPress, dropped, none, byViewer},
          {padRelease, dropped, none, byViewer},
          {focusLoss, dropped, none, byViewer}}},
        {"a quit ends the viewer's pause",
         byViewer,
         std::nullopt,
         {{quit, toGame, resumes, running}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new rule for each case, so no state or ender leaks from one to the next, but the same
        // one for all the steps of a case.
        PauseRule rule{test.start, test.ender};
        for (size_t at = 0; at < test.steps.size(); ++at) {
            // Adds the step's index, counted from 0, to a failure's message below the case's name.
            SCOPED_TRACE(at);
            const Step& step = test.steps[at];
            // The call returns the verdict and changes `rule` in place, so the state is compared
            // after it.
            const PauseVerdict verdict = takePauseInput(rule, step.input);
            // EXPECT lets the case run on after a mismatch. Later steps then start from the wrong
            // state and may fail too, so the lowest failing index is the one to look at.
            EXPECT_EQ(verdict.toGame, step.toGame);
            EXPECT_EQ(verdict.change, step.change);
            EXPECT_EQ(rule.state, step.after);
        }
    }
}

}  // namespace
