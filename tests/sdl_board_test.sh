#!/bin/bash
# sdl_board_test.sh -- a game in a real window under Xvfb, played for a real score board
#
# skyward-server on SQLite of the test's own; the game played with --board and --name to its
# game-over screen; then the board's answer on stdout and on the card over the window's last
# picture, with the round and the progress the game ended with; a key ends the program.
# Every wait has a time limit.
set -euo pipefail

build=${1:?usage: sdl_board_test.sh BUILD_DIR}
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb

start_board "$build" "$build"

# Waits (up to $patience s) for stdout to hold a line matching $1.
expect_stdout() {
    for _ in $(tries 0.1); do
        grep -q -- "$1" "$work/stdout" && return 0
        sleep 0.1
    done
    return 1
}

mkdir -p "$work/home"
cd "$build"
HOME="$work/home" XDG_CONFIG_HOME="" XDG_DATA_HOME="$work/data" "${with_test[@]}" \
    ./skyward --mute --board "$board" --name "Ada L" --trace "$work/trace.csv" \
    --record "$work/game.rec" \
    >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Skyward$' |
        sed -n 1p) ||
    fail "no window named Skyward appeared"

# A key takes the title, Enter the briefing: play has begun once the trace has a frame.
played=""
for _ in $(tries 0.5); do
    xdotool key a
    sleep 0.2
    xdotool key Return
    sleep 0.3
    if (($(wc -l <"$work/trace.csv" 2>/dev/null || echo 0) > 1)); then played=yes; break; fi
done
[[ -n $played ]] || fail "play did not begin"
xdotool key Escape
# Enter on the game-over screen ends the program; one that came too early is tried again.
sent=""
for _ in $(seq 20); do
    xdotool key Return
    if expect_stdout '^Sending the game to the board'; then sent=yes; break; fi
done
[[ -n $sent ]] || fail "the game did not end on Enter at the game-over screen"
expect_stdout '^On the board: ' || fail "no answer from the board: $(cat "$work/stdout")"
expect_stdout '^Share it: ' || fail "no share link: $(cat "$work/stdout")"

# The board has it as its game-over screen says: the round and progress of the program's end.
./skyward --recording-info "$work/game.rec" >"$work/info" || fail "no recording"
round=$(sed -n 's/^final round: //p' "$work/info")
progress=$(sed -n 's/^final progress: //p' "$work/info")
grep -qx "On the board: round $round, $progress%" "$work/stdout" ||
    fail "the board's answer is not round $round, $progress%: $(cat "$work/stdout")"
grep -qx "Rank 1 of all time" "$work/stdout" || fail "not ranked first: $(cat "$work/stdout")"
./skyward --board "$board" --top all --json >"$work/board.json" || fail "--top failed"
python3 - "$work/board.json" "$round" "$progress" <<'PY' || fail "the board: $(cat "$work/board.json")"
import json, sys
entries = json.load(open(sys.argv[1]))["entries"]
assert len(entries) == 1, entries
assert entries[0]["name"] == "Ada L", entries
assert entries[0]["round"] == int(sys.argv[2]) and entries[0]["progress"] == int(sys.argv[3]), entries
PY

# The card: its face exactly where the card of these three lines goes in the 960x720 window,
# white text on it, and the game's picture around it. The "Sending" card before it is of
# another size.
longest=$(sed -n '/^On the board/,$p' "$work/stdout" | awk '{ if (length > n) n = length } END { print n }')
columns=$((longest + 2))
scale=$((960 * 9 / 10 / (columns * 8)))
((scale > 720 / 5 / (5 * 8))) && scale=$((720 / 5 / (5 * 8)))
((scale < 1)) && scale=1
width=$((columns * 8 * scale))
height=$((5 * 16 * scale))
left=$(((960 - width) / 2))
top=$(((720 - height) / 2))
# The face is framed by a line of white.
wanted="$((width - 2))x$((height - 2))+$((left + 1))+$((top + 1))"
card=""
for _ in $(tries 0.2); do
    if window_shot "$work/card.png"; then
        card=$(/usr/bin/convert "$work/card.png" -fill black +opaque "#000078" -fill white \
            -opaque "#000078" -trim -format '%wx%h%O' info: 2>/dev/null || true)
        card=${card//+-/-}
        [[ $card == "$wanted" ]] && break
    fi
    sleep 0.2
done
[[ $card == "$wanted" ]] || fail "the card's face is at $card, wanted $wanted"
ink=$(/usr/bin/convert "$work/card.png" -crop "$wanted" +repage -fill black +opaque white \
    -format '%[fx:mean]' info:)
awk -v ink="$ink" 'BEGIN { exit !(ink > 0.02 && ink < 0.5) }' || fail "the card's text covers $ink"
outside=$(/usr/bin/convert "$work/card.png" -fill black \
    -draw "rectangle $left,$top $((left + width - 1)),$((top + height - 1))" \
    -format '%[fx:maxima]' info:)
awk -v m="$outside" 'BEGIN { exit !(m > 0) }' || fail "nothing of the game's picture around the card"

# The card stays until a key, which ends the program with the game's status.
xdotool key x
state=""
for _ in $(tries 0.1); do
    state=$(awk '{print $3}' "/proc/$program_pid/stat" 2>/dev/null || echo gone)
    [[ $state == Z || $state == gone ]] && break
    sleep 0.1
done
[[ $state == Z || $state == gone ]] || fail "the card did not go on a key"
status=0
wait "$program_pid" || status=$?
program_pid=""
[[ $status == 0 ]] || fail "exit status $status after the card"
[[ -z $(ls -A "$work/data/skyward/pending" 2>/dev/null) ]] || fail "a game was kept"
kill "$server_pid"
