#!/bin/bash
# no_display_test.sh -- the window without a display: a message naming --headless and status 1
#
# With DISPLAY and WAYLAND_DISPLAY unset (or empty), or naming displays that do not open, and
# no SDL_VIDEODRIVER, SDL would run the game on its offscreen driver where nobody sees it,
# forever. The program must refuse instead. A driver named in SDL_VIDEODRIVER is left to SDL,
# and --headless needs no display. Each run is cut off after a while, so a program that runs
# on unseen fails rather than hangs.
set -euo pipefail

build=$(cd "${1:?usage: no_display_test.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

hint="; to run without one, use --headless --script FILE"
unset_message="skyward: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)$hint"
# No X server has this display; Wayland looks in an empty runtime folder.
absent=:4217
export XDG_RUNTIME_DIR=$work
export SDL_AUDIODRIVER=dummy
# D-Bus, which SDL starts on, keeps a block to the end; the sanitizer build would call it a leak.
export ASAN_OPTIONS=detect_leaks=0

# run ENV-ARGUMENTS... -- SKYWARD-ARGUMENTS...: sets $status and $output (stdout and stderr).
run() {
    local environment=()
    while [[ $1 != -- ]]; do
        environment+=("$1")
        shift
    done
    shift
    status=0
    output=$(cd "$build" && timeout 20 env "${environment[@]}" ./skyward "$@" 2>&1) || status=$?
}

# expect_refusal WANTED ENV-ARGUMENTS...: status 1 and exactly the message WANTED.
expect_refusal() {
    local wanted=$1
    shift
    run "$@" -- --mute
    [[ $status == 1 ]] || fail "env $*: status $status, wanted 1 (output: $output)"
    [[ $output == "$wanted" ]] || fail "env $*: said '$output', wanted '$wanted'"
}

expect_refusal "$unset_message" -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER
expect_refusal "$unset_message" -u SDL_VIDEODRIVER DISPLAY= WAYLAND_DISPLAY=
expect_refusal "skyward: no display to open a window on (DISPLAY=$absent cannot be opened)$hint" \
    -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=$absent
expect_refusal \
    "skyward: no display to open a window on (DISPLAY=$absent and WAYLAND_DISPLAY=nowhere cannot be opened)$hint" \
    -u SDL_VIDEODRIVER DISPLAY=$absent WAYLAND_DISPLAY=nowhere

# A driver the user names is tried as named: here one SDL does not have.
run -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=no-such-driver -- --mute
[[ $status == 1 && $output == "skyward: cannot open a display: "* ]] ||
    fail "SDL_VIDEODRIVER=no-such-driver: status $status, said '$output'"

echo quit >"$work/quit.txt"
run -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -- --headless --script "$work/quit.txt"
[[ $status == 0 && -z $output ]] || fail "headless without a display: status $status, said '$output'"

