#!/usr/bin/env bash
# The built pages in Debian's headless Chromium, driven by Playwright, with a fake shell bridge.
# Rebuilds ui/dist when it is missing or older than any interface source (the recipe package too).
# With BUILD_DIR the screenshots go to its browser-screenshots folder, else to ui/test-results.
set -euo pipefail
source "$(dirname "$0")/../node-path.sh"
ui="$(cd "$(dirname "$0")/../../ui" && pwd)"
cd "$ui"
[ -d node_modules ] || { echo "ui/node_modules is missing: run scripts/setup first" >&2; exit 1; }
[ -x /usr/bin/chromium ] || { echo "/usr/bin/chromium is missing: run scripts/setup first" >&2; exit 1; }
stale=""
if [ ! -f dist/index.html ]; then
  stale=yes
else
  stale=$(find . ../pipeline/ts \( -path ./node_modules -o -path ./dist -o -path ./test-results \) -prune -o \
    -type f -newer dist/index.html -print -quit)
fi
if [ -n "$stale" ]; then
  npm run --silent build
fi
[ -n "${BUILD_DIR:-}" ] && export SCREENSHOT_DIR="$BUILD_DIR/browser-screenshots"
# The files side by side, BROWSER_JOBS at a time (default half the cores, at most 4); a file with
# the line "// browser tier: alone (why)" measures frame rates or time bounds, follows playback in
# real time or stands its pages' clock still, which browsers beside it would starve, so those run
# one at a time after the others.
jobs="${BROWSER_JOBS:-$(( $(nproc) / 2 < 1 ? 1 : ($(nproc) / 2 > 4 ? 4 : $(nproc) / 2) ))}"
mapfile -t alone < <(grep -l '^// browser tier: alone' browser/*.test.mjs)
mapfile -t together < <(grep -L '^// browser tier: alone' browser/*.test.mjs)
status=0
node --test --test-concurrency="$jobs" "${together[@]}" || status=$?
[ ${#alone[@]} -eq 0 ] || node --test --test-concurrency=1 "${alone[@]}" || status=$?
echo "screenshots: ${SCREENSHOT_DIR:-$ui/test-results}/"
exit "$status"
