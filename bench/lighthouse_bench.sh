#!/bin/sh
# Lighthouse's performance of the page as skyward-server serves it, as a phone and as a desktop,
# beside its target; a low score is reported, not a failure.
# lighthouse_bench.sh NATIVE_BUILD (with skyward-server built); builds the page in build-web/ first.
set -e
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
NATIVE="${1:-$ROOT/build}"
. "$ROOT/scripts/setup.sh"
ensure_packages $WEB_PACKAGES $BROWSER_PACKAGES
mkdir -p "$ROOT/build-web"
build_web > "$ROOT/build-web/bench-build.log" 2>&1 || { cat "$ROOT/build-web/bench-build.log"; exit 1; }
WORK="$ROOT/build-web/browser-test"
browser_test_modules "$WORK"
exec node "$ROOT/bench/lighthouse_bench.js" "$ROOT/build-web/web" "$NATIVE" "$WORK"
