#!/bin/bash
# make_recording_corpus.sh -- makes the recordings of tests/recordings once, with their traces
# and the list of what each shows (corpus.txt). Run by hand with a build of the rules they are
# to keep, never by the tests: the corpus is kept as it was made, and a build that replays it
# otherwise plays another game. Usage: tools/make_recording_corpus.sh BUILD_DIR OUT_DIR
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:?usage: make_recording_corpus.sh BUILD_DIR OUT_DIR [WEB_BUILD_DIR]}")
out=$(realpath "${2:?usage: make_recording_corpus.sh BUILD_DIR OUT_DIR [WEB_BUILD_DIR]}")
web_build=${3:+$(realpath "$3")}
skyward=$build/skyward
data_files="title.gif Ship.put Shipld.put ShipLB.put ShipLA.put ShipRA.put ShipRB.put ShipRC.put ShipRD.put"
mkdir -p "$out"
: >"$out/corpus.txt"

# A folder of the data files, without those named after it.
data_folder() {
    local folder
    folder=$(mktemp -d)
    for file in $data_files; do cp "$build/$file" "$folder/"; done
    for missing in "$@"; do rm -f "$folder/$missing"; done
    echo "$folder"
}

# note NAME STATUS MISSING HOST WHAT: the corpus list's line for NAME, whose program ended with
# STATUS, made without the data files MISSING ("-" for none).
note() {
    printf '%s %s %s %s %s\n' "$@" >>"$out/corpus.txt"
}

# headless NAME START SCRIPT WHAT [MISSING]: a headless game from the time of day START.
headless() {
    local name=$1 start=$2 script=$3 what=$4 missing=${5:-}
    local folder status=0
    folder=$(data_folder $missing)
    printf '%b' "$script" >"$folder/play.txt"
    (cd "$folder" && "$skyward" --headless --start-time "$start" --script play.txt \
        --record "$out/$name.rec" --trace "$out/$name.csv" 2>/dev/null) || status=$?
    note "$name" "$status" "${missing:--}" headless "$what"
    rm -rf "$folder"
}

# autopilot NAME LAST_ROUND WHAT: the tests' autopilot flies until round LAST_ROUND's briefing.
autopilot() {
    local folder status=0
    folder=$(data_folder)
    (cd "$folder" && "$build/tests/autopilot_recorder" "$out/$1.rec" "$out/$1.csv" "$2") ||
        status=$?
    note "$1" "$status" - headless "$3"
    rm -rf "$folder"
}

into_play='wait 1\nkey a\nwait 1\nkey Enter\nwait 2\n'
steering='key Space\nwait 0.4\nkey Space\nwait 0.3\nkey Space\nwait 0.6\nkey Space\nwait 0.3\n'
over='key Escape\nwait 1\nkey Enter\nwait 2\n'

headless title-quit 12:00:00.00 'wait 3\n' "the title, ended by the script's end (a quit)"
headless briefing-quit 12:00:00.00 'wait 1\nkey a\nwait 3\n' "the briefing, then a quit"
headless title-any-key 09:30:00.00 'wait 1\nkey x\nwait 1\nkey Enter\nwait 1\n'"$over" \
    "another key on the title, then play ended by Escape"
headless play-escape 12:00:00.00 "$into_play$steering"'wait 3\n'"$over" \
    "steered play in round 1, Escape, the game-over screen, Enter"
headless play-quit 12:00:00.00 "$into_play$steering"'wait 2\n' "play ended by a quit"
headless walls-game-over 12:00:00.00 "${into_play}wait 40\nkey Enter\nwait 2\n" \
    "no steering: the left wall until the energy is gone, the game over"
headless right-wall 12:00:00.00 "${into_play}down Space\nwait 6\nup Space\nwait 2\n$over" \
    "Space held with auto-repeat: the ship to the right wall"
headless held-space 07:15:00.00 "${into_play}down Space\nwait 1.3\nup Space\nwait 0.7\ndown Space\nwait 0.9\nup Space\nwait 2\n$over" \
    "Space held with auto-repeat, twice"
headless alt-in-play 12:00:00.00 "${into_play}key LAlt\nwait 0.5\ndown LAlt\nwait 1\nup LAlt\n${steering}wait 1\n$over" \
    "Alt pressed and held in play"
headless keys-in-play 12:00:00.00 "${into_play}key a\nwait 0.3\nkey Enter\nwait 0.3\nkey x\nwait 0.3\n${steering}$over" \
    "keys the play screen does not take"
headless two-games 12:00:00.00 "$into_play${steering}wait 1\n${over}key a\nwait 1\nkey Enter\nwait 2\n${steering}wait 1\n$over" \
    "a game, the title again, a second game"
headless midnight-in-play 23:59:52.00 "$into_play${steering}wait 8\n$over" \
    "play across midnight"
headless midnight-on-title 23:59:58.50 "wait 3\nkey a\nwait 1\nkey Enter\nwait 2\n${steering}$over" \
    "midnight on the title screen"
headless early-morning 00:00:00.00 "$into_play${steering}wait 2\n$over" \
    "a game from midnight itself"
headless late-evening 23:00:00.25 "$into_play${steering}wait 5\n$over" "a game in the evening"
headless twenty-minutes 12:00:00.00 "wait 1100\nkey a\nwait 30\nkey Enter\nwait 2\n$steering${steering}wait 50\nkey Enter\nwait 5\n" \
    "twenty minutes: the title, a long briefing, play to the game over"
headless missing-sprite 12:00:00.00 'wait 1\nkey a\nwait 1\nkey Enter\nwait 2\nkey x\nwait 1\n' \
    "a fatal error: a sprite file missing, its report, a key" ShipRA.put
headless missing-title 12:00:00.00 'wait 2\nkey x\nwait 1\n' \
    "a fatal error: the title picture missing" title.gif
headless escape-at-once 12:00:00.00 'wait 1\nkey a\nwait 1\nkey Enter\nwait 0.05\nkey Escape\nwait 1\nkey Enter\nwait 1\n' \
    "Escape at the start of play"
headless game-over-quit 18:45:00.00 "${into_play}wait 40\n" "the game over, then a quit on its screen"
headless steering-evening 18:45:30.00 "${into_play}key Space\nwait 0.2\nkey Space\nwait 0.2\nkey Space\nwait 1\ndown Space\nwait 0.8\nup Space\n${steering}wait 4\n$over" \
    "another course of steering in the evening"
autopilot rounds-1-2 3 "the autopilot: rounds 1 and 2, a quit at round 3's briefing"
autopilot rounds-1-4 5 "the autopilot: rounds 1 to 4"
autopilot rounds-1-6 7 "the autopilot: rounds 1 to 6, a quit at round 7's briefing"
autopilot autopilot-game-over 30 "the autopilot until its game is over, rocks and walls hit"

# The window under Xvfb, played with xdotool.
source "$root/tests/xvfb_session.sh"
start_xvfb

# window NAME WHAT STEPS...: a game in the window, driven by the function STEPS.
window() {
    local name=$1 what=$2
    shift 2
    local folder
    folder=$(data_folder)
    cd "$folder"
    "${with_test[@]}" "$skyward" --mute --record "$out/$name.rec" --trace "$work/live.csv" \
        >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Skyward$' |
        sed -n 1p) || fail "no window for $name"
    "$@"
    local status=0
    timeout "$patience" tail --pid="$program_pid" -f /dev/null || fail "$name did not end"
    wait "$program_pid" || status=$?
    program_pid=""
    # A killed game's trace goes on past its recording's end, and its last block may be cut:
    # its replay's, which must be where the live one begins, is kept.
    if ((status == 137)); then
        "$skyward" --headless --replay "$out/$name.rec" --trace "$out/$name.csv" 2>/dev/null
        cmp -s "$out/$name.csv" <(head -n "$(wc -l <"$out/$name.csv")" "$work/live.csv") ||
            fail "the replay of $name is not where its live game began"
    else
        cp "$work/live.csv" "$out/$name.csv"
    fi
    note "$name" "$status" - window "$what"
    cd /
    rm -rf "$folder"
}

to_play() {
    sleep 1
    xdotool key Return
    sleep 0.5
    xdotool key Return
    sleep 1.5
}
steer() {
    for _ in 1 2 3 4; do
        xdotool key space
        sleep 0.35
    done
}
# Enter on the game-over screen ends the program.
escape_and_end() {
    xdotool key Escape
    sleep 1
    xdotool key Return
}
window_escape() { to_play; steer; escape_and_end; }
# SIGTERM is the window's close request.
window_closed() { to_play; steer; kill -TERM "$program_pid"; }
window_killed() { to_play; steer; sleep 1; kill -KILL "$program_pid"; }
window_pause() {
    to_play
    steer
    xdotool key Pause
    sleep 1.5
    xdotool key x
    steer
    escape_and_end
}
window_alt_and_space() {
    to_play
    xdotool key alt
    xdotool keydown space
    sleep 1.2
    xdotool keyup space
    steer
    escape_and_end
}
window_title_closed() { sleep 1.5; kill -TERM "$program_pid"; }

window window-escape "the window: play, Escape, the game-over screen, closed" window_escape
window window-closed "the window closed in play" window_closed
window window-killed "the window's game killed in play" window_killed
window window-pause "the Pause key in play, then a key that ends the pause" window_pause
window window-alt-space "Alt and a held Space with the window's auto-repeat" window_alt_and_space
window window-title-closed "the window closed on the title" window_title_closed
# A recording the page made with an earlier build, taken while its game went on: every build
# of these rules replays it. Its trace is its first replay's.
cp "$root/tests/fixtures/page-play-v2.rec" "$out/page-earlier-build.rec"
folder=$(data_folder)
(cd "$folder" && "$skyward" --headless --replay "$out/page-earlier-build.rec" \
    --trace "$out/page-earlier-build.csv" 2>/dev/null)
rm -rf "$folder"
note page-earlier-build 0 - page "the page's game in round 2, taken while it went on, by an earlier build"
# The page's games, as its browser test plays them: their traces are their first replays'.
if [[ -n $web_build ]]; then
    modules=$web_build/browser-test
    (ROOT=$root && source "$root/scripts/setup.sh" && browser_test_modules "$modules")
    SKYWARD_CORPUS_OUT=$out node --test-name-pattern='gamepad: a face button|Recording button' \
        "$root/tests/web/browser_test.js" "$web_build/web" "$build" "$modules" >/dev/null
    page_game() {
        local folder
        folder=$(data_folder)
        (cd "$folder" && "$skyward" --headless --replay "$out/$1.rec" --trace "$out/$1.csv" \
            2>/dev/null)
        note "$1" 0 - page "$2"
        rm -rf "$folder"
    }
    page_game page-game "the page: round 1 steered, Escape, the game over"
    page_game page-so-far "the page's game taken while it went on, in play"
    page_game page-gamepad "the page with a gamepad: a face button steers, Start, Back"
fi
echo "$(wc -l <"$out/corpus.txt") recordings in $out"
