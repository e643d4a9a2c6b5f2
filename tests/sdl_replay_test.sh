#!/bin/bash
# sdl_replay_test.sh -- a game played in a real window under Xvfb with xdotool, recorded and
# traced, replays headless to the very same trace, byte for byte; replayed in the window (where
# the player's keys are ignored) it gives that trace again; and the recording of a game killed
# in play replays up to where it was killed. Every wait has a time limit.
set -euo pipefail

build=${1:?usage: sdl_replay_test.sh BUILD_DIR}
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb
for file in title.gif Ship.put Shipld.put ShipLB.put ShipLA.put ShipRA.put ShipRB.put \
    ShipRC.put ShipRD.put; do
    cp "$build/$file" "$work/"
done
cd "$work"
skyward=$build/skyward

# Waits up to 10 s for the trace $1 to have a row of play.
expect_play() {
    for _ in $(seq 100); do
        [[ -f $1 && $(wc -l <"$1") -ge 2 ]] && return 0
        sleep 0.1
    done
    fail "no frame of play in $1"
}

# Waits up to 15 s for $program_pid to end; its status in $status.
expect_end() {
    local waited=0
    while kill -0 "$program_pid" 2>/dev/null; do
        ((waited++ < 150)) || fail "$1 did not end"
        sleep 0.1
    done
    status=0
    wait "$program_pid" || status=$?
    program_pid=""
}

# Starts skyward in the window with "$@"; the window's id in $window.
start_window() {
    "$skyward" --mute "$@" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Skyward$' | sed -n 1p) ||
        fail "no window named Skyward appeared"
}

# The title, the briefing, then play with Space presses and a held Space.
play_a_while() {
    sleep 1.5
    xdotool key a
    sleep 1
    xdotool key Return
    expect_play "$1"
    for _ in 1 2 3 4 5 6; do
        xdotool key space
        sleep 0.4
    done
    xdotool keydown space
    sleep 1
    xdotool keyup space
    sleep 1
}

start_window --record game.rec --trace live.csv
play_a_while live.csv
xdotool key Escape
sleep 1
xdotool key Return
expect_end "the recorded game"
[[ $status == 0 ]] || fail "exit status $status of the recorded game"
grep -q ',32,' live.csv || fail "no Space reached the game: $(head -3 live.csv)"

"$skyward" --headless --replay game.rec --trace replay.csv 2>"$work/stderr" ||
    fail "the headless replay ended with status $?"
cmp live.csv replay.csv || fail "the headless replay's trace differs from the live one"
echo "recording: $(stat -c %s game.rec) bytes for $(wc -l <live.csv) frames of play"

# In the window at the recorded speed: keys typed meanwhile change nothing.
start_window --replay game.rec --trace window.csv
expect_play window.csv
xdotool key Escape space Return
expect_end "the replay in the window"
[[ $status == 0 ]] || fail "exit status $status of the replay in the window"
cmp live.csv window.csv || fail "the window replay's trace differs from the live one"

# Killed in play: what was written replays as far as it goes.
start_window --record killed.rec --trace killed-live.csv
play_a_while killed-live.csv
kill -KILL "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
"$skyward" --headless --replay killed.rec --trace killed.csv 2>"$work/stderr" ||
    fail "the replay of the killed game ended with status $?"
grep -q '^skyward: killed.rec ends at .* s, where its program was stopped$' "$work/stderr" ||
    fail "no note of where the killed game's recording ends"
# The kill also cut the live trace short, within its stdio buffer: the rows both have agree.
rows=$(($(wc -l <killed.csv) < $(wc -l <killed-live.csv) ? $(wc -l <killed.csv) : $(wc -l <killed-live.csv)))
((rows > 100)) || fail "only $rows rows of the killed game to compare"
cmp <(head -n "$((rows - 1))" killed.csv) <(head -n "$((rows - 1))" killed-live.csv) ||
    fail "the killed game's replay differs from its live trace"
