#!/usr/bin/env bash
# Interface logic: the Vitest suites beside the modules in ui/.
set -euo pipefail
ui="$(cd "$(dirname "$0")/../../ui" && pwd)"
cd "$ui"
[ -d node_modules ] || { echo "ui/node_modules is missing: run scripts/setup first" >&2; exit 1; }
npx --no-install vitest run
