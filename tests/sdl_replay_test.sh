#!/bin/bash
# sdl_replay_test.sh -- a game played in a real window under Xvfb with xdotool, recorded and
# traced, replays headless to the very same trace, byte for byte; replayed in the window (where
# the game's keys are ignored) it gives that trace again; and the recording of a game killed
# in play replays up to where it was killed, proven to there. Every wait has a time limit.
set -euo pipefail

build=${1:?usage: sdl_replay_test.sh BUILD_DIR}
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb
copy_data_files "$build"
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

# "FRAMES ENERGY": the frames of play the recording $1 holds so far and the energy at the
# last, from a headless replay of a copy of it. The recording is written out every quarter
# of a second of the game's clock, its trace only a block at a time.
recorded_play() {
    rm -f "$work/so-far.csv"
    if cp "$1" "$work/so-far.rec" 2>/dev/null; then
        "$skyward" --headless --replay "$work/so-far.rec" --trace "$work/so-far.csv" \
            >/dev/null 2>&1 || true
    fi
    awk -F, 'NR > 1 { energy = $11 }
             END { print (NR > 1 ? NR - 1 : 0), (NR > 1 ? energy : 100) }' \
        "$work/so-far.csv" 2>/dev/null || echo "0 100"
}

# Waits (up to $patience s) for the recording $1 to hold more than $2 frames of play, or a
# game that ended sooner: the flight goes by the clock, so a slow machine crashes the ship in
# fewer frames. Its frames so far in $seen_frames.
expect_play() {
    local energy
    for _ in $(tries 0.2); do
        read -r seen_frames energy <<<"$(recorded_play "$1")"
        ((seen_frames > $2 || energy <= 0)) && return 0
        sleep 0.2
    done
    fail "no more than $seen_frames frames of play in $1, energy $energy"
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
    window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Skyward' |
        sed -n 1p) ||
        fail "no window named Skyward appeared"
}

# From the title into play, then Space presses and a held Space, until the recording $1 has
# 60 frames of play or the game is over. Return ends the title's wait for any key and, left in
# the queue, the briefing's wait for Enter; it is pressed again until play shows in the
# recording, since a key that comes before the title waits for one does not end the wait.
play_a_while() {
    for _ in $(tries 0.5); do
        xdotool key Return
        sleep 0.5
        read -r seen_frames _ <<<"$(recorded_play "$1")"
        ((seen_frames > 0)) && break
    done
    expect_play "$1" 0
    for _ in 1 2 3 4 5 6; do
        xdotool key space
        sleep 0.4
    done
    xdotool keydown space
    sleep 1
    xdotool keyup space
    expect_play "$1" 60
}

start_window --record game.rec --trace live.csv
play_a_while game.rec
# Escape ends play after its frame and Return the game-over screen, however soon it comes; a
# game already over takes no Escape there.
xdotool key Escape Return
expect_end "the recorded game"
[[ $status == 0 ]] || fail "exit status $status of the recorded game"
grep -q ',32,' live.csv || fail "no Space reached the game: $(head -3 live.csv)"

"$skyward" --headless --replay game.rec --trace replay.csv 2>"$work/stderr" ||
    fail "the headless replay ended with status $?"
cmp live.csv replay.csv || fail "the headless replay's trace differs from the live one"
echo "recording: $(stat -c %s game.rec) bytes for $(wc -l <live.csv) frames of play"

# In the window at the recorded speed: keys typed meanwhile that are not the viewer's change
# nothing.
start_window --replay game.rec --trace window.csv
expect_rows window.csv 1
xdotool key a Return x
expect_end "the replay in the window"
[[ $status == 0 ]] || fail "exit status $status of the replay in the window"
cmp live.csv window.csv || fail "the window replay's trace differs from the live one"

# Killed in play (or, on a slow machine, on the game-over screen): what was written replays
# at least as far as the recording was seen to go before the kill.
start_window --record killed.rec --trace killed-live.csv
play_a_while killed.rec
kill -KILL "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
status=0
"$skyward" --headless --replay killed.rec --trace killed.csv 2>"$work/stderr" || status=$?
# In play a chunk ends at each checkpoint: the file of a game killed there is proven to its
# end. On the game-over screen, where no checkpoint comes, its tail is not proven (status 1).
last_energy=$(awk -F, 'NR > 1 { energy = $11 } END { print (NR > 1 ? energy : 100) }' killed.csv)
if ((last_energy > 0)); then
    [[ $status == 0 ]] || fail "the replay of the game killed in play ended with status $status"
    grep -qE '^skyward: killed.rec ends at ([0-9.]+) s, where its program was stopped; verified to \1 s \(its last checkpoint\)$' "$work/stderr" ||
        fail "no note of where the killed game's recording ends, proven to there"
else
    [[ $status == 1 ]] || fail "the replay of the game killed when over ended with status $status"
    grep -qE '^skyward: killed.rec ends at [0-9.]+ s, where its program was stopped; verified to [0-9.]+ s \(its last checkpoint\); the [0-9.]+ s after it are not proven$' "$work/stderr" ||
        fail "no note of the killed game's unproven tail"
fi
replayed=$(($(wc -l <killed.csv) - 1))
((replayed >= seen_frames)) ||
    fail "the killed game replays $replayed frames, its recording held $seen_frames before the kill"
# The kill also cut the live trace short, within its stdio buffer: the rows both have agree.
rows=$(($(wc -l <killed.csv) < $(wc -l <killed-live.csv) ? $(wc -l <killed.csv) : $(wc -l <killed-live.csv)))
cmp <(head -n "$rows" killed.csv) <(head -n "$rows" killed-live.csv) ||
    fail "the killed game's replay differs from its live trace"
