#!/usr/bin/env bash
# Interface logic: the lint of ui/ and the recipe package (the hooks' rules and the TypeScript
# checks; a warning fails), the Vitest suites beside the modules in ui/, then knip's check that no
# file, dependency or export of the interface is left unused.
# With BUILD_DIR the core's command catalogue (tavik-invoke --catalogue) is handed to the suites,
# so the wrapper check compares every command name and argument key with it, and the suites on
# the real core run on its tavik-invoke. They must run here: a missing core fails the tier.
set -euo pipefail
source "$(dirname "$0")/../node-path.sh"
ui="$(cd "$(dirname "$0")/../../ui" && pwd)"
cd "$ui"
[ -d node_modules ] || { echo "ui/node_modules is missing: run scripts/setup first" >&2; exit 1; }
if [ -n "${BUILD_DIR:-}" ]; then
  invoke="$BUILD_DIR/core/tavik-invoke"
  [ -x "$invoke" ] || { echo "$invoke is missing: build the project first" >&2; exit 1; }
  catalogue="$(mktemp --suffix=.json)"
  trap 'rm -f "$catalogue"' EXIT
  "$invoke" --catalogue >"$catalogue"
  export TAVIK_CATALOGUE_JSON="$catalogue"
  export TAVIK_INVOKE_BINARY="$invoke"
fi
# from the repository's root, so the recipe package beside ui/ is inside the lint's reach
(cd .. && ui/node_modules/.bin/eslint --config ui/eslint.config.js --max-warnings 0 --concurrency auto ui pipeline/ts)
export TAVIK_REQUIRE_CORE=1
npx --no-install vitest run
npx --no-install knip
