#!/bin/bash
# sdl_screenshot_test.sh -- the screenshot key, the scaling options and the icon under Xvfb
#
# F12 in tests/skyward_sdl_pattern (four quadrants of known colours; it prints every key text
# it reads) and in the game's title: the next free skyward-NNNN.png appears in the directory
# the program was started from, at the screen's own size with the right colours, and the
# program never sees the key (no key text, and the title still waits for its key). A folder
# that went away is reported on stderr and the program goes on. --integer and --scaling
# change where and how the window shows the picture; the window has the ship icon.
# Every wait has a time limit.
set -euo pipefail

build=$(cd "${1:?usage: sdl_screenshot_test.sh BUILD_DIR}" && pwd)
pattern="$build/tests/skyward_sdl_pattern"
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb

# start_in FOLDER PROGRAM [ARGUMENTS...]: runs it there and waits for its window.
start_in() {
    local folder=$1
    shift
    : >"$work/stderr"
    (cd "$folder" && exec "${with_test[@]}" "$@" >"$work/keys" 2>>"$work/stderr") &
    program_pid=$!
    window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Skyward$' |
        sed -n 1p) ||
        fail "no window named Skyward appeared"
}

# Waits (up to $patience s) for a line of the program's stderr.
expect_stderr() {
    for _ in $(tries 0.1); do
        grep -qxF "$1" "$work/stderr" && return 0
        sleep 0.1
    done
    fail "stderr never said '$1'"
}

# What image $1 gets wrong: its size ($2, "WxH") and "x,y=RRGGBB" pixels; "!RRGGBB" wants any
# other colour.
image_mismatches() {
    local image=$1 size=$2
    shift 2
    local format="%wx%h" check
    for check in "$@"; do format+=" %[hex:p{${check%%=*}}]"; done
    local got
    read -r -a got <<<"$(/usr/bin/convert "$image" -format "$format" info: 2>/dev/null)" ||
        true
    [[ ${got[0]-} == "$size" ]] || echo "$image is ${got[0]-not an image}, wanted $size"
    local at=1 wanted pixel
    for check in "$@"; do
        wanted=${check#*=} pixel=${got[$at]-}
        if [[ $wanted == !* ]]; then
            [[ $pixel != "${wanted#!}" ]] || echo "${check%%=*} is $pixel, wanted another colour"
        else
            [[ $pixel == "$wanted" ]] || echo "${check%%=*} is $pixel, wanted $wanted"
        fi
        at=$((at + 1))
    done
}

expect_image() {
    local wrong
    wrong=$(image_mismatches "$@")
    [[ -z $wrong ]] || fail "$wrong"
}

# Waits (up to $patience s) for the window to show the picture.
expect_window() {
    local wrong=""
    for _ in $(tries 0.2); do
        if window_shot "$work/window.png"; then
            wrong=$(image_mismatches "$work/window.png" "$@")
            [[ -z $wrong ]] && return 0
        fi
        sleep 0.2
    done
    fail "window: $wrong"
}

# SIGTERM is SDL's close request: the program must end by itself with status 0.
close_and_expect_success() {
    kill -TERM "$program_pid"
    local status=0
    timeout "$patience" tail --pid="$program_pid" -f /dev/null ||
        fail "the program did not end on SIGTERM"
    wait "$program_pid" || status=$?
    program_pid=""
    [[ $status == 0 ]] || fail "exit status $status after SIGTERM"
}

red=FF0000 green=00AA00 blue=2855FF yellow=FFFF55 black=000000
dark_blue=0000AA brown=AA5500

# ---- The pattern: numbering, colours, both modes, the key kept from the program ----
shots="$work/shots"
mkdir "$shots"
echo old >"$shots/skyward-0001.png"
start_in "$shots" "$pattern" --mute
for _ in $(tries 0.1); do
    xprop -id "$window" _NET_WM_ICON | grep 'Icon (64 x 64)' >/dev/null && break
    sleep 0.1
done
xprop -id "$window" _NET_WM_ICON | grep 'Icon (64 x 64)' >/dev/null || fail "the window has no 64x64 icon"

xdotool key F12
expect_stderr "skyward: screenshot skyward-0002.png"
[[ $(cat "$shots/skyward-0001.png") == old ]] || fail "skyward-0001.png was overwritten"
expect_image "$shots/skyward-0002.png" 320x200 \
    0,0=$red 159,99=$red 160,0=$green 319,99=$green 0,100=$blue 159,199=$blue \
    160,100=$yellow 319,199=$yellow

# Held past the auto-repeat delay: one file all the same.
xdotool keydown F12
sleep 1.2
xdotool keyup F12
expect_stderr "skyward: screenshot skyward-0003.png"
xdotool key a
expect_keys 61
[[ ! -e $shots/skyward-0004.png ]] || fail "a held F12 saved more than once"

xdotool key 2
expect_keys $'61\n32'
xdotool key F12
expect_stderr "skyward: screenshot skyward-0004.png"
expect_image "$shots/skyward-0004.png" 640x480 \
    0,0=$dark_blue 319,239=$dark_blue 320,0=$green 639,239=$green 0,240=$brown \
    319,479=$brown 320,240=$yellow 639,479=$yellow

# The folder is gone: the reason on stderr, and the program goes on.
rm -rf "$shots"
xdotool key F12
expect_stderr "skyward: cannot save a screenshot: skyward-0001.png: No such file or directory"
xdotool key b
expect_keys $'61\n32\n62'
close_and_expect_success

# ---- Scaling: whole multiples, nearest and linear against sharp ----
# 320x200 at twice 320x240 in 1000x600, with nearest neighbour: exact pixel columns.
start_in "$work" "$pattern" --mute --window 1000x600 --integer --scaling nearest
expect_window 1000x600 \
    179,300=$black 820,300=$black 500,59=$black 500,540=$black \
    180,60=$red 499,60=$red 500,60=$green 819,60=$green 180,298=$red 180,301=$blue \
    819,539=$yellow
close_and_expect_success

# 800x600 in 1000x600: sharp keeps the quadrant edge at column 500 unblended; linear blends it.
start_in "$work" "$pattern" --mute --window 1000x600
expect_window 1000x600 99,100=$black 100,100=$red 499,100=$red 500,100=$green 899,100=$green
close_and_expect_success
start_in "$work" "$pattern" --mute --window 1000x600 --scaling linear
expect_window 1000x600 99,100=$black 100,100=$red 899,100=$green \
    499,100=!$red 499,100=!$green 500,100=!$red 500,100=!$green
close_and_expect_success

# ---- The game's title: F12 does not end its wait for a key ----
game="$work/game"
mkdir "$game"
for file in title.gif Ship.put Shipld.put ShipLB.put ShipLA.put ShipRA.put ShipRB.put \
    ShipRC.put ShipRD.put; do
    ln -s "$build/$file" "$game/$file"
done
printf 'wait 1\nscreenshot %s\n' "$work/title.png" >"$work/title.script"
(cd "$game" && "$build/skyward" --headless --script "$work/title.script") ||
    fail "the headless title screenshot failed"

start_in "$game" "$build/skyward" --mute
xdotool key F12
expect_stderr "skyward: screenshot skyward-0001.png"
cmp -s "$game/skyward-0001.png" "$work/title.png" ||
    fail "the title's screenshot differs from the headless host's"
# Had the game seen F12, it would be on the 640x480 briefing by now.
sleep 1
xdotool key F12
expect_stderr "skyward: screenshot skyward-0002.png"
cmp -s "$game/skyward-0002.png" "$work/title.png" || fail "F12 ended the title's wait"
# A real key does end it.
xdotool key space
for _ in $(tries 0.2); do
    rm -f "$game/skyward-0003.png"
    : >"$work/stderr"
    xdotool key F12
    expect_stderr "skyward: screenshot skyward-0003.png"
    [[ -z $(image_mismatches "$game/skyward-0003.png" 640x480) ]] && break
    sleep 0.2
done
expect_image "$game/skyward-0003.png" 640x480
close_and_expect_success
echo "sdl_screenshot_test: ok"
