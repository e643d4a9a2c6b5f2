#!/bin/sh
# asyncify_checked_link.sh LINK...: runs the program's link, and fails it when a name in the
# Asyncify lists matches no function of the program: a function renamed would otherwise drop
# out of the list unseen, and the program grow or go wrong.
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
"$@" 2>"$warnings"
status=$?
cat "$warnings" >&2
if grep -q "Asyncify [a-z]*list contained a non-" "$warnings"; then
    echo "asyncify_checked_link.sh: an Asyncify list names a function the program does not have" >&2
    exit 1
fi
exit $status
