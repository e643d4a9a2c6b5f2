#!/bin/sh
# The page's figures in headless Chromium: bytes of a first load (Brotli), time to the title,
# main-thread CPU on the title, the briefing and in play beside a reference loop, the pacing
# of play.
# web_bench.sh NATIVE_BUILD; builds the page in build-web/ first.
set -e
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ROOT/scripts/setup.sh"
ensure_packages $WEB_PACKAGES $BROWSER_PACKAGES
build_web > "$ROOT/build-web/bench-build.log" 2>&1 || { cat "$ROOT/build-web/bench-build.log"; exit 1; }
WORK="$ROOT/build-web/browser-test"
browser_test_modules "$WORK"
exec node "$ROOT/bench/web_bench.js" "$ROOT/build-web/web" "$WORK"
