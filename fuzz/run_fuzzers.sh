#!/bin/sh
# run_fuzzers.sh BUILD_DIR SECONDS -- runs each fuzz target of a fuzz build for SECONDS,
# starting from its seed corpus (copied, so the seeds stay as built). Fails on any finding.
set -eu
build=${1:?usage: run_fuzzers.sh BUILD_DIR SECONDS}
seconds=${2:?usage: run_fuzzers.sh BUILD_DIR SECONDS}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for pair in gif_loader_fuzzer:gif ship_sprites_fuzzer:put script_fuzzer:script \
    recording_fuzzer:recording compact_inflate_fuzzer:deflate; do
    target=${pair%%:*}
    seeds=${pair##*:}
    mkdir -p "$work/$seeds"
    cp "$build/fuzz/corpus/$seeds"/* "$work/$seeds/"
    limits=""
    if [ "$seeds" = recording ]; then
        # Real games as seeds; files up to 1 MB, read within 256 MB.
        cp "$(dirname "$0")/../tests/fixtures/"*.rec "$work/$seeds/"
        limits="-max_len=1048576 -rss_limit_mb=256"
    fi
    if [ "$seeds" = deflate ]; then
        # A cut and up to 64 KiB of stream: matches a window back, stored blocks of any length.
        limits="-max_len=65538"
    fi
    echo "== $target for $seconds s"
    # shellcheck disable=SC2086
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -close_fd_mask=3 $limits \
        -artifact_prefix="$work/" "$work/$seeds" 2>"$work/$target.log"; then
        tail -n 40 "$work/$target.log"
        for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
            [ -e "$artifact" ] && cp "$artifact" "$build/fuzz/" && echo "kept $build/fuzz/${artifact##*/}"
        done
        status=1
    else
        grep -E '^#[0-9]+ +DONE' "$work/$target.log" || tail -n 2 "$work/$target.log"
    fi
done
exit $status
