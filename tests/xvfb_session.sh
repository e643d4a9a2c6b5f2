# xvfb_session.sh -- sourced by the window tests: a private X display and the clean-up
#
# Gives $work (a scratch folder), fail MESSAGE (prints the program's stderr from
# $work/stderr), start_xvfb (an X display of its own in $DISPLAY), expect_keys WANTED (waits
# for the keys a test program wrote to $work/keys), window_shot FILE (a screenshot of $window
# with a time limit), tries STEP (the tries of a wait),
# "${with_test[@]}" COMMAND (put before a program started with &: it dies with the test),
# copy_data_files BUILD (the game's data files into $work), start_board BUILD SITE (a
# skyward-server on SQLite in $work, serving SITE, at $board) and a clean-up on exit that kills
# $program_pid and the display.
#
# A test killed outright (ctest's timeout sends SIGKILL) runs no trap: what it started goes
# with it all the same, by the death signal its parent's end sends, and a watcher that dies
# the same way removes the scratch folder.
#
# Every wait acts on what the program has done, never on how long it took, and gives up
# after $patience seconds: a busy machine may make the program slow, never wrong.
patience=60

# The tries of a wait that sleeps STEP seconds between them, $patience seconds in all.
tries() {
    seq "$(awk -v step="$1" -v patience="$patience" 'BEGIN { print int(patience / step) }')"
}

# Only for a simple command or an exec, so that the test's shell is the process's parent.
with_test=(setpriv --pdeathsig KILL --)

work=$(mktemp -d)
xvfb_pid=""
program_pid=""

# Removes the folder $0 on SIGTERM: from the clean-up, or when the test's shell is gone.
folder_watcher='
trap "kill \$sleeper; rm -rf -- \"\$0\"; exit 0" TERM
setpriv --pdeathsig KILL sleep infinity &
sleeper=$!
wait'
setpriv --pdeathsig TERM -- bash -c "$folder_watcher" "$work" </dev/null >/dev/null 2>&1 &
folder_watcher_pid=$!

cleanup() {
    if [[ -n $program_pid ]]; then kill -KILL "$program_pid" 2>/dev/null || true; fi
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    kill "$folder_watcher_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [[ -s $work/stderr ]]; then
        echo "--- program stderr:" >&2
        cat "$work/stderr" >&2
    fi
    exit 1
}

# Mesa and D-Bus keep small blocks to the end; the sanitizer build would call them leaks.
export ASAN_OPTIONS=detect_leaks=0
export SDL_AUDIODRIVER=dummy

# Xvfb picks a free display and writes its number once it accepts clients. Without -noreset
# it resets whenever its last client leaves, and a program connecting meanwhile is refused
# (SDL then quietly takes its offscreen driver: the program runs with no window).
start_xvfb() {
    # SIGTERM lets it remove its lock file and socket.
    setpriv --pdeathsig TERM -- \
        Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(tries 0.1); do
        [[ -s $work/display ]] && break
        sleep 0.1
    done
    [[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n1 "$work/display")"
}

# A screenshot of the window $window into $1, or a failure: one that takes over a minute counts
# as none. xwd reads the window without grabbing the server: ImageMagick's import grabs it for
# each shot, which keeps every other client (the game, the next shot) waiting, and on a busy
# machine a display server left that way stopped answering new clients at all.
window_shot() {
    timeout -s KILL 60 xwd -silent -id "$window" -out "$work/shot.xwd" 2>/dev/null &&
        /usr/bin/convert "xwd:$work/shot.xwd" "$1" 2>/dev/null
}

expect_keys() {
    local wanted=$1
    for _ in $(tries 0.1); do
        [[ $(cat "$work/keys") == "$wanted" ]] && return 0
        sleep 0.1
    done
    fail "keys read: '$(tr '\n' '|' <"$work/keys")', wanted '$(tr '\n' '|' <<<"$wanted")'"
}

copy_data_files() {
    local file
    for file in title.gif Ship.put Shipld.put ShipLB.put ShipLA.put ShipRA.put ShipRB.put \
        ShipRC.put ShipRD.put; do
        cp "$1/$file" "$work/"
    done
}

start_board() {
    "${with_test[@]}" "$1/server/skyward-server" --listen 127.0.0.1:0 --data "$1" \
        --site "$2" --database "$work/board.sqlite" >"$work/server.log" 2>&1 &
    server_pid=$!
    board=""
    for _ in $(tries 0.1); do
        board=$(sed -n 's|.*listening on \(http://127\.0\.0\.1:[0-9]*\)/.*|\1|p' "$work/server.log")
        [[ -n $board ]] && return 0
        sleep 0.1
    done
    fail "skyward-server did not start: $(cat "$work/server.log")"
}
