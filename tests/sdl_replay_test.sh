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

# The rows of the trace $1 so far, its header included; it is written a block at a time.
rows_of() {
    if [[ -f $1 ]]; then wc -l <"$1"; else echo 0; fi
}

# Waits (up to $patience s) for the trace $1 to have more than $2 rows of play.
expect_rows() {
    for _ in $(tries 0.1); do
        (($(rows_of "$1") > $2)) && return 0
        sleep 0.1
    done
    fail "no more than $(($(rows_of "$1") - 1)) rows of play in $1"
}

# Waits (up to $patience s) for $program_pid to end; its status in $status.
expect_end() {
    timeout "$patience" tail --pid="$program_pid" -f /dev/null || fail "$1 did not end"
    status=0
    wait "$program_pid" || status=$?
    program_pid=""
}

# Starts skyward in the window with "$@"; the window's id in $window.
start_window() {
    "${with_test[@]}" "$skyward" --mute "$@" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Skyward$' |
        sed -n 1p) ||
        fail "no window named Skyward appeared"
}

# From the title into play, then Space presses and a held Space, until the trace has 60 rows:
# few enough that the ship is still flying however slowly a busy machine makes its frames (the
# flight goes by the clock, so a slow machine crashes it in fewer frames). Return ends the
# title's wait for any key and, left in the queue, the briefing's wait for Enter; it is pressed
# again until play shows in the trace, since a key that comes before the title waits for one
# does not end the wait.
play_a_while() {
    for _ in $(tries 0.5); do
        xdotool key Return
        sleep 0.5
        (($(rows_of "$1") > 1)) && break
    done
    expect_rows "$1" 1
    for _ in 1 2 3 4 5 6; do
        xdotool key space
        sleep 0.4
    done
    xdotool keydown space
    sleep 1
    xdotool keyup space
    expect_rows "$1" 60
}

start_window --record game.rec --trace live.csv
play_a_while live.csv
# Escape ends play after its frame and Return the game-over screen, however soon it comes.
xdotool key Escape Return
expect_end "the recorded game"
[[ $status == 0 ]] || fail "exit status $status of the recorded game"
grep -q ',32,' live.csv || fail "no Space reached the game: $(head -3 live.csv)"

"$skyward" --headless --replay game.rec --trace replay.csv 2>"$work/stderr" ||
    fail "the headless replay ended with status $?"
cmp live.csv replay.csv || fail "the headless replay's trace differs from the live one"
echo "recording: $(stat -c %s game.rec) bytes for $(wc -l <live.csv) frames of play"

# In the window at the recorded speed: keys typed meanwhile change nothing.
start_window --replay game.rec --trace window.csv
expect_rows window.csv 1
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
((rows > 50)) || fail "only $rows rows of the killed game to compare"
cmp <(head -n "$((rows - 1))" killed.csv) <(head -n "$((rows - 1))" killed-live.csv) ||
    fail "the killed game's replay differs from its live trace"
