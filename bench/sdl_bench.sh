#!/bin/bash
# sdl_bench.sh -- what the game costs in a real window, beside what presenting alone costs
#
# Under Xvfb, in one run:
# - the floor: bench/present_floor shows a moving 320x200 picture in a 960x720 window at
#   70.086 Hz the way the SDL host does, and nothing else;
# - play: the game in the same window size, four games of five measured seconds each (without
#   steering the ship lasts about seven), each beside five seconds of the floor;
# - the briefing: ten seconds on the first briefing, an unchanged screen;
# - the headless host: virtual seconds of play run per second of real time.
# CPU is utime + stime from /proc/PID/stat over each window, as a share of one core. Play's
# frame rate is the host's own count (--frame-stats), pauses left out.
set -euo pipefail

build=${1:?usage: sdl_bench.sh BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/../tests/xvfb_session.sh"
games=4
window_seconds=5
briefing_seconds=10
headless_runs=20

# The bench's own failures show the tails of its logs.
fail() {
    echo "sdl_bench: $*" >&2
    tail -n 5 "$work"/*.log >&2 2>/dev/null || true
    exit 1
}

ticks_per_second=$(getconf CLK_TCK)
start_xvfb

cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# Prints "CPU_SECONDS WALL_SECONDS" for process $1 over the next $2 seconds.
measure() {
    local before after start end
    before=$(cpu_ticks "$1")
    start=$EPOCHREALTIME
    sleep "$2"
    after=$(cpu_ticks "$1")
    end=$EPOCHREALTIME
    awk -v c=$((after - before)) -v hz="$ticks_per_second" -v s="$start" -v e="$end" \
        'BEGIN { printf "%.2f %.3f\n", c / hz, e - s }'
}

# Waits up to 15 s for a visible window named $1 and sets `window` to it.
await_window() {
    for _ in $(seq 150); do
        window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
        [[ -n $window ]] && return 0
        sleep 0.1
    done
    if ! kill -0 "$program_pid" 2>/dev/null; then
        local status=0
        wait "$program_pid" || status=$?
        program_pid=""
        fail "the program for the window $1 ended with status $status before it showed"
    fi
    fail "no window named $1 appeared"
}

# Waits up to 15 s until a screenshot of the window, asked convert's -format $2, gives $3.
await_look() {
    local what=$1 format=$2 wanted=$3 got=""
    for _ in $(seq 75); do
        if import -window "$window" "$work/shot.png" 2>/dev/null; then
            got=$(/usr/bin/convert "$work/shot.png" -format "$format" info:)
            [[ $got == "$wanted" ]] && return 0
        fi
        sleep 0.2
    done
    fail "$what: '$got' on screen, wanted '$wanted'"
}

# The title picture is on screen: keys sent before the window takes them would be lost.
await_title() {
    await_look "the title" '%[fx:mean > 0.05]' 1
}

# The title's corner gone and white text on the screen.
await_briefing() {
    await_look "the briefing" '%[hex:p{7,5}] %[fx:maxima]' '000000 1'
}

# Waits up to 10 s for the program to end; fails on a status other than 0.
await_end() {
    local what=$1 state=""
    for _ in $(seq 100); do
        state=$(awk '{print $3}' "/proc/$program_pid/stat" 2>/dev/null || echo gone)
        [[ $state == Z || $state == gone ]] && break
        sleep 0.1
    done
    [[ $state == Z || $state == gone ]] || fail "$what did not end"
    local status=0
    wait "$program_pid" || status=$?
    program_pid=""
    [[ $status == 0 ]] || fail "$what ended with status $status"
}

floor_window() {
    "$build/bench/present_floor" $((window_seconds + 2)) 2>>"$work/floor.log" &
    program_pid=$!
    await_window '^Skyward present floor$'
    sleep 1
    measure "$program_pid" "$window_seconds" | tee -a "$work/floor" | sed 's/^/floor: cpu, wall /'
    await_end "present_floor"
    tail -n1 "$work/floor.log"
}

# One game: play measured from a second in, then Escape and Enter from the game-over screen.
# The briefing is seen on screen before Enter, so that the frame count's stretch of motion
# starts with play (a title and play in the same mode with no screen between would join).
# Screenshots during play would hold up its presents: that play lasted through the window is
# read from the frame count afterwards instead.
play_window() {
    (cd "$build" && exec ./skyward --mute --frame-stats 2>>"$work/play.log") &
    program_pid=$!
    await_window '^Skyward$'
    await_title
    xdotool key a
    await_briefing
    xdotool key Return
    sleep 1
    measure "$program_pid" "$window_seconds" | tee -a "$work/play" | sed 's/^/play: cpu, wall /'
    xdotool key Escape
    sleep 0.3
    xdotool key Return
    await_end "the game"
    local stats
    stats=$(tail -n1 "$work/play.log")
    echo "$stats"
    awk -v least=$((window_seconds + 1)) '/^presented/ { exit !($5 > least - 0.1) } { exit 1 }' \
        <<<"$stats" || fail "play did not last through the measured window"
}

briefing_window() {
    (cd "$build" && exec ./skyward --mute 2>/dev/null) &
    program_pid=$!
    await_window '^Skyward$'
    await_title
    xdotool key a
    await_briefing
    sleep 1
    measure "$program_pid" "$briefing_seconds" >"$work/briefing"
    kill -TERM "$program_pid"
    await_end "the game on its briefing"
}

# Other work on the machine slows software GL down: the load is part of the figures.
read -r load_before _ </proc/loadavg
for _ in $(seq "$games"); do
    floor_window
    play_window
done
briefing_window

# Headless: a game steered with Space every third of a second, which lasts about 28 s of
# play from this start time; its trace gives the virtual play time, then runs without a trace
# are timed.
{
    printf 'wait 0.5\nkey a\nkey Enter\n'
    for _ in $(seq 100); do printf 'wait 0.33\nkey Space\n'; done
    printf 'key Escape\nwait 1\nkey Enter\n'
} >"$work/long_play.txt"
headless=("$build/skyward" --headless --script "$work/long_play.txt" --start-time 12:00:00.03)
(cd "$build" && "${headless[@]}" --trace "$work/trace.csv") || fail "the headless game failed"
virtual_play=$(awk -F, 'NR == 2 { first = $3 } NR > 1 { last = $3 } END { print last - first }' \
    "$work/trace.csv")
start=$EPOCHREALTIME
for _ in $(seq "$headless_runs"); do
    (cd "$build" && "${headless[@]}") || fail "the headless game failed"
done
end=$EPOCHREALTIME
read -r load_after _ </proc/loadavg

sum() { awk -v column="$1" '{ total += $column } END { printf "%.3f", total }' "$2"; }
floor_cpu=$(sum 1 "$work/floor") floor_wall=$(sum 2 "$work/floor")
play_cpu=$(sum 1 "$work/play") play_wall=$(sum 2 "$work/play")
read -r briefing_cpu briefing_wall <"$work/briefing"
frames=$(awk '/^presented/ { n += $2; s += $5 } END { printf "%d %.3f", n, s }' "$work/play.log")
floor_frames=$(awk '/^presented/ { n += $2; s += $5 } END { printf "%.2f", n / s }' \
    "$work/floor.log")

awk -v fc="$floor_cpu" -v fw="$floor_wall" -v pc="$play_cpu" -v pw="$play_wall" \
    -v bc="$briefing_cpu" -v bw="$briefing_wall" -v frames="$frames" -v ff="$floor_frames" \
    -v vp="$virtual_play" -v runs="$headless_runs" -v hs="$start" -v he="$end" \
    -v load="$load_before $load_after" -v cores="$(nproc)" 'BEGIN {
    split(frames, f, " ")
    floor = fc / fw; play = pc / pw; briefing = bc / bw; rate = f[2] > 0 ? f[1] / f[2] : 0
    printf "machine: %d cores, load average %s before and after\n", cores, load
    printf "floor (present_floor, %.1f s): %.1f %% of a core, %s frames a second\n", fw,
        100 * floor, ff
    printf "play (%.1f s): %.1f %% of a core\n", pw, 100 * play
    printf "play / floor: %.2f (target: at most 1.2)\n", play / floor
    printf "briefing (%.1f s): %.2f %% of a core (target: at most 2 %%)\n", bw, 100 * briefing
    printf "frames a second in play: %.2f over %.1f s (target: 70.1 within 0.5)\n", rate, f[2]
    printf "headless: %.0f virtual seconds of play a second (%d runs of %.1f s in %.3f s)\n",
        runs * vp / (he - hs), runs, vp, he - hs
}'
