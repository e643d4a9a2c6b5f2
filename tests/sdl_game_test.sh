#!/bin/bash
# sdl_game_test.sh -- the whole game in a real window under Xvfb, played with xdotool
#
# The title picture (pixels checked against the colours of title.gif itself), a key, the first
# briefing (white text in the cells where its lines stand), Enter, play (the shaft's walls in the
# title's colour 131, looked at while the Pause key holds it), Escape, the game-over screen, and
# Enter ending the program with status 0.
# Every wait has a time limit.
set -euo pipefail

build=${1:?usage: sdl_game_test.sh BUILD_DIR}
source "$(dirname "$0")/xvfb_session.sh"

# The title's pixel indexes (64000 bytes) and colour registers (768 six-bit values).
"$build/tools/skyward-gifdump" "$build/title.gif" --raw "$work/title.raw" ||
    fail "cannot dump title.gif"

# Window pixels "x,y=RRGGBB" for up to 16 title pixels of different colour indexes, each amid
# eight neighbours of its own index, so that the 3x by 3.6x enlargement shows it unblended.
title_checks() {
    od -An -v -tu1 -w3 -j64000 -N768 "$work/title.raw" >"$work/dac"
    od -An -v -tu1 -w320 -N64000 "$work/title.raw" >"$work/pixels"
    awk '
        function show(c) { return (c * 4) + int(c / 16) }
        NR == FNR { dac[FNR - 1] = sprintf("%02X%02X%02X", show($1), show($2), show($3)); next }
        { for (x = 0; x < 320; ++x) pixel[FNR - 1, x] = $(x + 1) }
        END {
            found = 0
            for (y = 1; y < 199 && found < 16; ++y) {
                for (x = 1; x < 319 && found < 16; ++x) {
                    index_ = pixel[y, x]
                    if (index_ in taken) continue
                    even = 1
                    for (dy = -1; dy <= 1; ++dy)
                        for (dx = -1; dx <= 1; ++dx)
                            if (pixel[y + dy, x + dx] != index_) even = 0
                    if (!even) continue
                    taken[index_] = 1
                    ++found
                    printf "%d,%d=%s\n", 3 * x + 1, int(3.6 * y + 1.8), dac[index_]
                }
            }
        }' "$work/dac" "$work/pixels"
}

start_xvfb

screenshot() {
    window_shot "$work/shot.png"
}

# What the screenshot gets wrong of "x,y=RRGGBB" checks, one line each.
pixel_mismatches() {
    local format="" check
    for check in "$@"; do format+="%[hex:p{${check%%=*}}] "; done
    local got
    read -r -a got <<<"$(/usr/bin/convert "$work/shot.png" -format "$format" info:)"
    local at=0
    for check in "$@"; do
        [[ ${got[$at]} == "${check#*=}" ]] || echo "${check%%=*} is ${got[$at]}, wanted ${check#*=}"
        at=$((at + 1))
    done
}

# The screenshot's 80x30 text cells, one line a row: '#' where a cell holds any pixel that is
# not black, '.' elsewhere; with $1 = white, only pixels of exactly FFFFFF count.
cell_map() {
    local mask=(-fill white +opaque black)
    [[ ${1-} == white ]] && mask=(-fill black +opaque white)
    /usr/bin/convert "$work/shot.png" "${mask[@]}" -scale 80x30! -depth 16 txt:- |
        awk -F'[,:() ]+' 'NR > 1 { row[$2] = row[$2] ($3 > 0 ? "#" : ".") }
                          END { for (r = 0; r < 30; ++r) print row[r] }'
}

# The map cell_map gives for text lines ("ROW COLUMN TEXT", 1-based) on a blank screen.
text_map() {
    awk -v lines="$1" 'BEGIN {
        for (r = 1; r <= 30; ++r) row[r] = sprintf("%80s", "")
        n = split(lines, line, "\n")
        for (i = 1; i <= n; ++i) {
            split(line[i], field, " ")
            text = substr(line[i], length(field[1]) + length(field[2]) + 3)
            ink = text
            gsub(/[^ ]/, "#", ink)
            r = field[1]
            row[r] = substr(row[r], 1, field[2] - 1) ink substr(row[r], field[2] + length(ink))
        }
        for (r = 1; r <= 30; ++r) { gsub(/ /, ".", row[r]); print row[r] }
    }'
}

# Row $1 of a map left blank.
blank_row() {
    awk -v row="$1" 'NR == row { gsub(/#/, ".") } 1'
}

# What a text screen gets wrong: the cells with ink must be those of the expected map (but for
# row $2, when given), and every row with ink must show the text colour as pure white.
text_mismatches() {
    local wanted ink white
    wanted=$(blank_row "${2-0}" <<<"$1")
    ink=$(cell_map | blank_row "${2-0}")
    white=$(cell_map white)
    [[ $ink == "$wanted" ]] || printf 'cells with ink:\n%s\nwanted:\n%s\n' "$ink" "$wanted"
    paste -d ' ' <(echo "$ink") <(echo "$white") |
        awk '$1 ~ /#/ && $2 !~ /#/ { print "row " NR " has no white pixel" }'
}

# The fraction of the window's pixel column $1 in colour $2.
column_share() {
    /usr/bin/convert "$work/shot.png" -crop "1x720+$1+0" +repage -fill black +opaque "#$2" \
        -fill white -opaque "#$2" -format '%[fx:mean]' info:
}

# Play: one edge of the window is wall from top to bottom (the shaft is 300 of the 320 columns
# wide, so a wall is always in view); a star or a rock may cover a pixel or two of it.
play_mismatches() {
    local wall=$1 left right
    left=$(column_share 0 "$wall")
    right=$(column_share 959 "$wall")
    awk -v l="$left" -v r="$right" 'BEGIN { exit !(l >= 0.95 || r >= 0.95) }' ||
        echo "wall colour $wall covers $left of the left edge and $right of the right edge"
}

# Takes screenshots (for up to $patience s) until `$2 ARGS...` finds nothing wrong.
expect_screen() {
    local what=$1
    shift
    local wrong="no screenshot"
    for _ in $(tries 0.2); do
        if screenshot; then
            wrong=$("$@")
            [[ -z $wrong ]] && return 0
        fi
        sleep 0.2
    done
    fail "$what: $wrong"
}

mapfile -t title < <(title_checks)
((${#title[@]} >= 8)) || fail "only ${#title[@]} evenly coloured places found in title.gif"
wall_colour=$(awk 'NR == 132 { printf "%02X%02X%02X", $1 * 4 + int($1 / 16),
                   $2 * 4 + int($2 / 16), $3 * 4 + int($3 / 16) }' "$work/dac")

cd "$build"
"${with_test[@]}" ./skyward --mute >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Skyward$' |
        sed -n 1p) ||
    fail "no window named Skyward appeared"

expect_screen "the title picture" pixel_mismatches "${title[@]}"
xdotool key a

briefing=$(text_map '10 30 Round 1
11 30 Velocity:    84
12 30 Distance:    2600
13 30 Gravity:     .005
15 30 Press <Enter>')
expect_screen "the first briefing" text_mismatches "$briefing"

# Play goes by the clock: unsteered, the ship is lost on the left wall within about 7 s, which
# a busy machine's slow screenshots could let go by unseen. So play is looked at in the Pause
# key's freeze, which holds the picture and the game's clocks; x, which the game ignores in
# play, ends a pause and does nothing else. Held for a look: a game in play, paused at once,
# or still on its way from the briefing, looked at again a moment later.
paused_play_mismatches() {
    xdotool key Pause
    screenshot || { echo "no screenshot"; return; }
    local wrong
    wrong=$(play_mismatches "$1")
    [[ -z $wrong ]] || { xdotool key x; echo "$wrong"; }
}
# Takes paused looks (for up to $patience s), a moment of play between them, until play shows.
expect_paused_play() {
    local wrong=""
    for _ in $(tries 0.2); do
        sleep 0.2
        wrong=$(paused_play_mismatches "$2")
        [[ -z $wrong ]] && return 0
    done
    fail "$1: $wrong"
}
xdotool key Return
expect_paused_play "the start of play" "$wall_colour"
xdotool key x
sleep 1
expect_paused_play "play a second later" "$wall_colour"
xdotool key x Escape

# The progress row's figure depends on how far the ship came: only its place is checked.
game_over_mismatches() {
    local screen progress
    screen=$(cell_map)
    progress=$(sed -n 16p <<<"$screen")
    [[ $progress =~ ^\.{39}#{2,4}\.+$ ]] || echo "progress row: $progress"
    text_mismatches "$(text_map '15 32 GAME OVER - LVL 1')" 16
}
expect_screen "the game-over screen" game_over_mismatches
xdotool key Return

state=""
for _ in $(tries 0.1); do
    state=$(awk '{print $3}' "/proc/$program_pid/stat" 2>/dev/null || echo gone)
    [[ $state == Z || $state == gone ]] && break
    sleep 0.1
done
[[ $state == Z || $state == gone ]] || fail "the game did not end on Enter at the game-over screen"
status=0
wait "$program_pid" || status=$?
program_pid=""
[[ $status == 0 ]] || fail "exit status $status after the game-over screen"
