// pause_rule.cpp -- the pause's table of states and inputs
#include "hosts/common/pause_rule.h"

namespace {

// Decides for one input at a time whether the game gets it and whether the host must pause or
// resume. An input is first held against the key or tap that ended the last pause; if that has no
// claim on it, the current state's function gives the verdict. The state and that remembered
// source live in the caller's rule, so inputs must arrive in order.
constexpr PauseVerdict toGame{true, PauseChange::None};
constexpr PauseVerdict dropped{false, PauseChange::None};

bool isKeyMove(PauseMove move) {
    return move == PauseMove::Press || move == PauseMove::Repeat || move == PauseMove::Release;
}

PauseVerdict pause(PauseRule& rule, PauseState by) {
    rule.state = by;
    return {false, PauseChange::Pause};
}

PauseVerdict resume(PauseRule& rule, bool passOn) {
    rule.state = PauseState::Running;
    return {passOn, PauseChange::Resume};
}

// The key that ended a pause: held on, it is the pause's until let go. A new press of it
// means its release was missed (the focus was elsewhere), and it is the game's again.
std::optional<PauseVerdict> enderTakes(PauseRule& rule, PauseInput input) {
    // Pad moves, focus loss and quit carry no source of their own; their default 0 could otherwise
    // match an ender numbered 0.
    if (!rule.ender || !isKeyMove(input.move) || input.source != *rule.ender)
        return std::nullopt;
    if (input.move == PauseMove::Repeat)
        return dropped;
    // Cleared for a release and a new press alike; the press then falls through to the state's
    // function, so a Pause key pressed anew pauses again.
    rule.ender.reset();
    if (input.move == PauseMove::Release)
        return dropped;
    return std::nullopt;
}

PauseVerdict whileRunning(PauseRule& rule, PauseInput input) {
    if (input.pauseKey && isKeyMove(input.move)) {
        if (input.move == PauseMove::Press)
            return pause(rule, PauseState::ByPlayer);
        return dropped;
    }
    if (input.move == PauseMove::FocusLoss)
        return pause(rule, PauseState::ByPlayer);
    return toGame;
}

PauseVerdict whilePausedByPlayer(PauseRule& rule, PauseInput input) {
    switch (input.move) {
        case PauseMove::Press:
            rule.ender = input.source;
            return resume(rule, false);
        case PauseMove::PadPress:
            // Sets no ender, so the button's later release goes to the game.
            return resume(rule, false);
        case PauseMove::Quit:
            return resume(rule, true);
        case PauseMove::Release:
            // The press that paused never reached the game, so its release is withheld too.
            return input.pauseKey ? dropped : toGame;
        case PauseMove::PadRelease:
            return toGame;
        // Holding the Pause key down therefore cannot end the pause it began.
        case PauseMove::Repeat:
        case PauseMove::FocusLoss:
            return dropped;
    }
    return dropped;
}

PauseVerdict whilePausedByViewer(PauseRule& rule, PauseInput input) {
    if (input.move == PauseMove::Quit)
        return resume(rule, true);
    return dropped;
}

}  // namespace

PauseVerdict takePauseInput(PauseRule& rule, PauseInput input) {
    if (const std::optional<PauseVerdict> verdict = enderTakes(rule, input))
        return *verdict;
    switch (rule.state) {
        case PauseState::Running:
            return whileRunning(rule, input);
        case PauseState::ByPlayer:
            return whilePausedByPlayer(rule, input);
        case PauseState::ByViewer:
            return whilePausedByViewer(rule, input);
    }
    return dropped;
}
