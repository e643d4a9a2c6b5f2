// pause_rule.h -- what each input does while the game runs, while it is paused and after
//
// One rule for every host; the host acts on its verdicts (stops its clocks, silences its
// sound, shows "Paused") and feeds it its own inputs. A tap on the screen is a press and a
// release of its own source, as a key is.
//
// - The Pause key, or the window losing the focus, pauses a running game.
// - Paused by the player, the next press of a key, a tap or a pad's button or trigger only ends
//   the pause. The key (or tap) that ended it stays out of the game until it is let go: its
//   auto-repeats and its release too, or a Space held on would steer as soon as play goes on.
// - Paused by a replay's viewer, only the viewer's controls (kept by the host) go on.
// - What is let go of in a pause, held since before it, reaches the game; repeats do not.
// - A quit ends any pause and reaches the game.
#pragma once

#include <cstdint>
#include <optional>

enum class PauseState : uint8_t {
    Running,
    ByPlayer,  // the Pause key or a focus loss; the next press goes on
    ByViewer,  // a replay's controls; they alone go on
};

enum class PauseMove : uint8_t {
    Press,       // a key's or tap's press, not an auto-repeat
    Repeat,      // a held key's auto-repeat
    Release,     // a key or tap let go
    PadPress,    // a pad's button pressed or trigger pulled
    PadRelease,  // a pad's button or trigger let go
    FocusLoss,   // the window or page lost the keyboard's focus
    Quit,        // the window closed, or the page asks the program to end
};

// A key's or tap's own number in its host (a scan code, a tap's place); pads have none.
using PauseSource = uint32_t;

struct PauseInput {
    PauseMove move;
    PauseSource source = 0;
    bool pauseKey = false;  // the source is the Pause key
};

struct PauseRule {
    PauseState state = PauseState::Running;
    // The key or tap whose press ended the last pause, until it is let go.
    std::optional<PauseSource> ender = std::nullopt;
};

enum class PauseChange : uint8_t { None, Pause, Resume };

struct PauseVerdict {
    bool toGame = false;  // the input reaches the game as it came
    PauseChange change = PauseChange::None;
};

// What `input` does in `rule`'s state; moves the state on.
PauseVerdict takePauseInput(PauseRule& rule, PauseInput input);
