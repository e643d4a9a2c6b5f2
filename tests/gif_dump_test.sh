#!/bin/sh
# gif_dump_test.sh BUILD_DIR -- skyward-gifdump on the game's title picture, on a file that is
# not a picture and on paths that raise a fatal error: the raw dump's size, the PNG, the
# loader's message, the fatal report's end and the exit status.
set -u
build=${1:?usage: gif_dump_test.sh BUILD_DIR}
dump="$build/tools/skyward-gifdump"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$dump" "$build/title.gif" --raw "$work/title.raw" --png "$work/title.png" ||
    fail "title.gif: exit status $?"
[ "$(wc -c <"$work/title.raw")" -eq 64768 ] || fail "raw dump is not 64000 + 768 bytes"
[ "$(head -c 8 "$work/title.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "no PNG written"

printf 'GIF89a' >"$work/new.gif"
output=$("$dump" "$work/new.gif" --raw "$work/new.raw")
status=$?
[ "$status" -eq 1 ] || fail "GIF89a: exit status $status, not 1"
[ "$output" = "Not a GIF87a file." ] || fail "GIF89a: printed '$output'"
[ ! -e "$work/new.raw" ] || fail "a rejected picture was dumped"

# A fatal error ends the tool after its report, with status 1 and the message on stderr.
for path in "$work" /no/such/dir/x.gif; do
    timeout 20 "$dump" "$path" >"$work/fatal.out" 2>"$work/fatal.err"
    status=$?
    [ "$status" -ne 124 ] || fail "$path: still running after its fatal error"
    [ "$status" -eq 1 ] || fail "$path: exit status $status, not 1"
    grep -q "^skyward: .* in module files" "$work/fatal.err" || fail "$path: no fatal message on stderr"
done

"$dump" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no arguments: not a usage error"
echo "gif_dump_test: ok"
