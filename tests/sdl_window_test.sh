#!/bin/bash
# sdl_window_test.sh -- the SDL host in a real window under Xvfb: picture, keys, close
#
# Runs tests/skyward_sdl_pattern (four quadrants of known colours) and checks screenshots of
# its window: the 4:3 picture fills a 4:3 window, is letterboxed in black in a wider one,
# keeps sharp pixel edges, shows the colour registers as (c << 2) | (c >> 4), and follows a
# resize and a mode switch. Keys go through xdotool; Alt+Enter must not reach the program, nor
# the held key that ends a pause.
# A SIGTERM must end it with status 0. Every wait has a time limit.
set -euo pipefail

build=${1:?usage: sdl_window_test.sh BUILD_DIR}
pattern="$build/tests/skyward_sdl_pattern"
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb

start_pattern() {
    "${with_test[@]}" "$pattern" --mute "$@" >"$work/keys" 2>"$work/stderr" &
    program_pid=$!
    window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Skyward$' |
        sed -n 1p) ||
        fail "no window named Skyward appeared"
}

# Prints what a fresh screenshot gets wrong: its size ($1, "WxH") and "x,y=RRGGBB" pixels.
mismatches() {
    local size=$1
    shift
    window_shot "$work/shot.png" || {
        echo "no screenshot"
        return
    }
    local format="%wx%h" check
    for check in "$@"; do format+=" %[hex:p{${check%%=*}}]"; done
    local got
    read -r -a got <<<"$(/usr/bin/convert "$work/shot.png" -format "$format" info:)"
    [[ ${got[0]} == "$size" ]] || echo "window ${got[0]}, wanted $size"
    local at=1
    for check in "$@"; do
        [[ ${got[$at]} == "${check#*=}" ]] || echo "${check%%=*} is ${got[$at]}, wanted ${check#*=}"
        at=$((at + 1))
    done
}

# Waits (up to $patience s) for the window to pass the checks (the picture appears at a refresh).
expect_picture() {
    local what=$1
    shift
    local wrong=""
    for _ in $(tries 0.2); do
        wrong=$(mismatches "$@")
        [[ -z $wrong ]] && return 0
        sleep 0.2
    done
    fail "$what: $wrong"
}

# SIGTERM is SDL's close request: the program must end by itself with status 0.
close_and_expect_success() {
    kill -TERM "$program_pid"
    local state=""
    for _ in $(tries 0.1); do
        state=$(awk '{print $3}' "/proc/$program_pid/stat" 2>/dev/null || echo gone)
        [[ $state == Z || $state == gone ]] && break
        sleep 0.1
    done
    [[ $state == Z || $state == gone ]] || fail "the program did not end on SIGTERM"
    local status=0
    wait "$program_pid" || status=$?
    program_pid=""
    [[ $status == 0 ]] || fail "exit status $status after SIGTERM"
}

red=FF0000 green=00AA00 blue=2855FF yellow=FFFF55 black=000000
dark_blue=0000AA brown=AA5500

# 320x200 in 960x720: 3x across, 3.6x down, filling the window. The quadrant edges fall at
# column 480 and row 360 and stay unblended.
start_pattern
expect_picture "320x200 in 960x720" 960x720 \
    0,0=$red 479,359=$red 480,0=$green 959,359=$green \
    0,360=$blue 479,719=$blue 480,360=$yellow 959,719=$yellow

xdotool key a Up
xdotool key alt+Return
xdotool key Return
expect_keys $'61\n00 48\n0d'

# A pause ended by a Space held through its auto-repeats: none of that Space reaches the
# program, the key after it does.
xdotool key Pause
xdotool keydown space
sleep 1.5
xdotool keyup space
xdotool key b
expect_keys $'61\n00 48\n0d\n62'

# A resize repaints: 800x600 centred between black bars.
xdotool windowsize "$window" 1000 600
expect_picture "320x200 after a resize to 1000x600" 1000x600 \
    0,0=$black 99,150=$black 900,150=$black 999,599=$black \
    100,150=$red 899,150=$green 100,450=$blue 899,450=$yellow 100,0=$red 899,599=$yellow

# The 640x480 mode in the same window, through its attribute registers.
xdotool key 2
expect_keys $'61\n00 48\n0d\n62\n32'
expect_picture "640x480 in 1000x600" 1000x600 \
    99,150=$black 900,450=$black \
    100,0=$dark_blue 499,299=$dark_blue 500,0=$green 899,299=$green \
    100,300=$brown 499,599=$brown 500,300=$yellow 899,599=$yellow
close_and_expect_success

# A window opened wider than 4:3.
start_pattern --window 1000x600
expect_picture "320x200 in a 1000x600 window" 1000x600 \
    50,300=$black 950,300=$black \
    100,0=$red 499,299=$red 500,0=$green 899,299=$green \
    100,300=$blue 499,599=$blue 500,300=$yellow 899,599=$yellow
close_and_expect_success

