#!/bin/sh
# Runs the page's tests in headless Chromium: run_browser_tests.sh PAGE NATIVE_BUILD WORK
# PAGE is the built page folder, NATIVE_BUILD the native build (its headless game makes the
# reference pictures and texts, its skyward-server the score board), WORK a folder for the node
# modules and the test's files.
set -e
HERE="$(cd "$(dirname "$0")" && pwd)"
PAGE="$1"
NATIVE="$2"
WORK="$3"
ROOT="$(cd "$HERE/../.." && pwd)"
. "$ROOT/scripts/setup.sh"
browser_test_modules "$WORK"
# One file after another, each given the folders and killed if this script is; every file runs,
# and any failure fails all.
status=0
for tests in browser_test.js page_test.js offline_test.js arcade_test.js; do
    setpriv --pdeathsig KILL -- node --test-reporter=spec "$HERE/$tests" "$PAGE" "$NATIVE" "$WORK" || status=1
done
exit $status
