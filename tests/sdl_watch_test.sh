#!/bin/bash
# sdl_watch_test.sh -- an entry of a real score board watched in a real window under Xvfb
#
# A recorded game is put on skyward-server's board (on SQLite of the test's own), then
# `skyward --watch ID` plays it in the window: the title names it, the speed goes from 1/2x to
# 8x, a pause holds the picture, a step moves it, Right and Left jump 5 s on and back (still
# paused), Home starts again, and the last run, let go at 8x to its end, traces the very frames
# of the headless replay. A replay that diverges says so on a card; a recording that is
# refused opens no window. Every wait has a time
# limit.
set -euo pipefail

build=${1:?usage: sdl_watch_test.sh BUILD_DIR}
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb
copy_data_files "$build"
cd "$work"
skyward=$build/skyward

# A game of some seconds of play, recorded headless, and the trace of its replay.
printf 'wait 0.5\nkey a\nwait 0.5\nkey Enter\nwait 1\nkey Space\nwait 2\nkey Space\nwait 6\n%s\n' \
    'key Escape' >play.txt
printf 'wait 1\nkey Enter\nwait 0.5\n' >>play.txt
"$skyward" --headless --script play.txt --record game.rec >/dev/null || fail "no game recorded"
"$skyward" --headless --replay game.rec --trace expected.csv || fail "no headless replay"
mkdir site
cp game.rec site/
printf 'not a recording' >site/junk.rec

start_board "$build" "$work/site"

# On the board under "Ada": a session made to have lasted the game (the test plays faster than
# any player), its ticket set to the game's noon start, then the game sent.
python3 - "$board" "$work/board.sqlite" game.rec "$skyward" >"$work/id" <<'PY' ||
import json, sqlite3, subprocess, sys, urllib.request
board, database, recording, skyward = sys.argv[1:]
info = subprocess.run([skyward, "--recording-info", recording], capture_output=True, text=True).stdout
play = float(next(l for l in info.splitlines() if l.startswith("play time:")).split()[2])
def post(path, body=b""):
    request = urllib.request.Request(board + path, data=body, method="POST",
                                     headers={"Content-Type": "application/octet-stream"})
    return json.load(urllib.request.urlopen(request))
session = post("/api/sessions")["session"]
post("/api/sessions/" + session + "/end")
with sqlite3.connect(database) as db:
    db.execute("UPDATE sessions SET started_at = ended_at - ?, ticket = ? WHERE id = ?",
               (int((play + 0.5) * 1000), 12 * 3600 * 100, session))
print(post("/api/games?session=" + session + "&name=Ada", open(recording, "rb").read())["id"])
PY
    fail "the game did not go on the board"
id=$(cat "$work/id")

title() {
    xdotool getwindowname "$window" 2>/dev/null || true
}

# Waits (up to $patience s) for the window's title to match the pattern $1.
expect_title() {
    local shown=""
    for _ in $(tries 0.1); do
        shown=$(title)
        [[ $shown =~ $1 ]] && return 0
        sleep 0.1
    done
    fail "the title is '$shown', wanted /$1/"
}

# The seconds into the replay the title shows.
title_seconds() {
    local shown
    shown=$(title)
    [[ $shown =~ ,\ ([0-9]+):([0-9]{2})\ /\  ]] || { echo -1; return; }
    echo $((10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[2]}))
}

# Two screenshots into $1 and $2 with a moment between.
two_shots() {
    window_shot "$1" || fail "no screenshot"
    sleep 0.5
    window_shot "$2" || fail "no screenshot"
}

"${with_test[@]}" "$skyward" --mute --board "$board" --watch "$id" --trace watch.csv \
    >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Skyward' | sed -n 1p) ||
    fail "no window named Skyward appeared"
expect_title '^Skyward: Ada \(rank 1\), .*[0-9]+:[0-9]{2} / 0:[0-9]{2}, 1x$'
length=$(title | sed -n 's|.* / 0:\([0-9]*\),.*|\1|p')
((10#$length >= 8)) || fail "the title's length is $length s: $(title)"

# Speeds: halved to 1/2x at most, doubled to 8x at most.
xdotool key minus minus
expect_title ', 1/2x$'
xdotool key KP_Add KP_Add KP_Add KP_Add KP_Add
expect_title ', 8x$'
xdotool key minus minus KP_Subtract
expect_title ', 1x$'

# Into play, then paused: the picture holds; a step moves it by a frame and holds again.
expect_title ', round 1, [0-9]+%, 0:0[2-9] / '
xdotool key space
expect_title ', 1x, paused$'
two_shots held1.png held2.png
cmp -s <(convert held1.png rgb:-) <(convert held2.png rgb:-) || fail "the picture moved while paused"
xdotool key period
stepped=""
for _ in $(tries 0.2); do
    window_shot stepped.png || fail "no screenshot"
    if ! cmp -s <(convert held2.png rgb:-) <(convert stepped.png rgb:-); then stepped=yes; break; fi
    sleep 0.2
done
[[ -n $stepped ]] || fail "a step did not move the picture"
two_shots step1.png step2.png
cmp -s <(convert step1.png rgb:-) <(convert step2.png rgb:-) || fail "the picture moved after a step"
expect_title ', paused$'

# Jumps of 5 s, landing paused: on, then back (the replay starts again and runs on to it).
at=$(title_seconds)
xdotool key Right
for _ in $(tries 0.1); do (($(title_seconds) >= at + 4)) && break; sleep 0.1; done
(($(title_seconds) >= at + 4)) || fail "Right from $at s shows $(title)"
expect_title ', paused$'
forward=$(title_seconds)
xdotool key Left
for _ in $(tries 0.1); do (($(title_seconds) <= forward - 4)) && break; sleep 0.1; done
(($(title_seconds) <= forward - 4 && $(title_seconds) >= 0)) || fail "Left from $forward s shows $(title)"
expect_title ', paused$'

# Home: from the start, paused on its first picture; then let go at 8x to the end.
xdotool key Home
expect_title ', 0:00 / .*, paused$'
xdotool key equal equal equal space
timeout "$patience" tail --pid="$program_pid" -f /dev/null || fail "the replay did not end"
status=0
wait "$program_pid" || status=$?
program_pid=""
[[ $status == 0 ]] || fail "exit status $status of the watched replay"
cmp expected.csv watch.csv || fail "the watched replay's last run traced other frames"

# A recording's URL names itself; Escape ends the replay with status 0.
"${with_test[@]}" "$skyward" --mute --watch "$board/game.rec" >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Skyward' | sed -n 1p) ||
    fail "no window for the recording's URL"
expect_title '^Skyward: game\.rec, '
xdotool key Escape
timeout "$patience" tail --pid="$program_pid" -f /dev/null || fail "Escape did not end the replay"
status=0
wait "$program_pid" || status=$?
program_pid=""
[[ $status == 0 ]] || fail "exit status $status after Escape"

# Made by a program whose gravity differs, replayed all the same: the replay diverges, which
# stderr and a card in the window say, until a key; the status is the divergence's.
"$build/tests/skyward_variant_gravity" --headless --script play.txt --record other.rec \
    >/dev/null || fail "no recording of the other program"
"${with_test[@]}" "$skyward" --mute --replay other.rec --replay-anyway \
    >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Skyward' | sed -n 1p) ||
    fail "no window for the other program's recording"
for _ in $(tries 0.1); do
    grep -q '^skyward: Replay diverges from the recording at ' "$work/stderr" && break
    sleep 0.1
done
grep -q '^skyward: Replay diverges from the recording at ' "$work/stderr" ||
    fail "no divergence told"
card=""
for _ in $(tries 0.2); do
    if window_shot card.png; then
        card=$(convert card.png -fill black +opaque "#000078" -fill white -opaque "#000078" \
            -format '%[fx:mean]' info:)
        awk -v c="$card" 'BEGIN { exit !(c > 0.05) }' && break
    fi
    sleep 0.2
done
awk -v c="$card" 'BEGIN { exit !(c > 0.05) }' || fail "no card of the divergence: $card of the window"
xdotool key x
timeout "$patience" tail --pid="$program_pid" -f /dev/null || fail "the card did not go on a key"
status=0
wait "$program_pid" || status=$?
program_pid=""
[[ $status == 1 ]] || fail "exit status $status of the diverging replay"

# Refused before any window opens: a file that is no recording, and an entry that is not there.
status=0
"$skyward" --watch "$board/junk.rec" 2>"$work/stderr" || status=$?
[[ $status == 2 ]] || fail "exit status $status for a junk recording"
grep -q "junk.rec: not a Skyward recording" "$work/stderr" || fail "junk: $(cat "$work/stderr")"
status=0
"$skyward" --board "$board" --watch 999 2>"$work/stderr" || status=$?
[[ $status == 2 ]] || fail "exit status $status for a missing entry"
grep -q "no recording: no such game on the board" "$work/stderr" || fail "missing: $(cat "$work/stderr")"
kill "$server_pid"
