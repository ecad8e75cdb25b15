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
# One file at a time: the list and open-once tests measure frame rates and time windows, which
# the other files' browsers would otherwise share the cores with.
[ -n "${BUILD_DIR:-}" ] && export SCREENSHOT_DIR="$BUILD_DIR/browser-screenshots"
node --test --test-concurrency=1 browser/*.test.mjs
echo "screenshots: ${SCREENSHOT_DIR:-$ui/test-results}/"
