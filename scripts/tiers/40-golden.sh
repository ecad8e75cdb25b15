#!/usr/bin/env bash
# The golden harness end to end: scripts/golden-run over a generated four-channel recording with
# the fake speech service ends the application by itself and leaves the four result files; a run
# that fails (an unreadable recording) leaves the failure form of pipeline.log, no words.json, and
# the application still running in its window, stopped at the time limit; a request the
# application would pass over is refused at once, with its reason, before anything starts.
set -euo pipefail
source "$(dirname "$0")/../node-path.sh"
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
if grep -q '^TAVIK_WITH_SHELL:BOOL=OFF' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "40-golden: skipped, this build has no desktop shell"
  exit 0
fi
bash "$root/tests/fixtures/make-fixtures.sh" "$build/fixtures"
work="$(mktemp -d "${TMPDIR:-/tmp}/tavik_golden_tier_XXXXXX")"
trap 'rm -rf "$work"' EXIT

request() { # case-id run-dir recording
  printf '{"active": true, "caseId": "%s", "runId": "tier", "runDir": "%s", "trmPaths": ["%s"]}\n' "$1" "$2" "$3"
}
cp "$build/fixtures/four_voices.trm" "$work/Court1_20240501-1000.trm"
request four-voices "$work/run" "$work/Court1_20240501-1000.trm" > "$work/request.json"
request junk "$work/failed" "$build/fixtures/junk.trm" > "$work/failed.json"

# Refused requests: status 2 and the reason at once, long before the time limit could end them.
refused() { # body expected-reason
  printf '%s\n' "$1" > "$work/refused.json"
  local status=0 started=$SECONDS
  GOLDEN_TIME_LIMIT=60 BUILD_DIR="$build" "$root/scripts/golden-run" "$work/refused.json" > "$work/refused.log" 2>&1 || status=$?
  if [ "$status" -ne 2 ] || ! grep -qF -- "$2" "$work/refused.log" || [ $((SECONDS - started)) -gt 10 ]; then
    cat "$work/refused.log"; echo "40-golden: request $1 should be refused at once with \"$2\" (status $status)"; exit 1
  fi
}
refused '{"active": true, "caseId": "x", "runDir": ' 'cannot be read as JSON'
refused '{"active": true, "caseId": "x", "runDir": "/run", "trmPaths": ["/a.trm"], "gain": NaN}' 'NaN is not a JSON value'
refused '{"active": true, "caseId": "x", "runDir": "/run", "trmPaths": ["/a.trm"], "limits": [-Infinity]}' '-Infinity is not a JSON value'
refused '{"active": true, "caseId": "x", "runDir": "relative/run", "trmPaths": ["/a.trm"]}' '"runDir" must be an absolute path: relative/run'
refused '{"active": true, "caseId": "x", "runDir": "/run", "trmPaths": []}' '"trmPaths"'
refused '{"active": false, "caseId": "x", "runDir": "/run", "trmPaths": ["/a.trm"]}' 'not active'

status=0
GOLDEN_TIME_LIMIT=150 BUILD_DIR="$build" "$root/scripts/golden-run" "$work/request.json" > "$work/run.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { tail -n 40 "$work/run.log"; echo "40-golden: the golden run ended with status $status"; exit 1; }

status=0
GOLDEN_TIME_LIMIT=40 BUILD_DIR="$build" "$root/scripts/golden-run" "$work/failed.json" > "$work/failed.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { tail -n 40 "$work/failed.log"; echo "40-golden: a failed run should keep the window open, it ended with $status"; exit 1; }

node - "$work/run" "$work/failed" <<'JS'
const { existsSync, readFileSync } = require('node:fs');
const [run, failed] = process.argv.slice(2);
const problems = [];
const read = (dir, name) => {
  const text = readFileSync(`${dir}/${name}`, 'utf8');
  const value = JSON.parse(text);
  if (text !== `${JSON.stringify(value, null, 2)}\n`) problems.push(`${name}: not 2-space JSON with one final line break`);
  return value;
};
for (const name of ['stepResults.json', 'settings.snapshot.json', 'words.json', 'pipeline.log']) read(run, name);
const log = read(run, 'pipeline.log');
const words = read(run, 'words.json');
if (log.success !== true || log.wordCount !== words.length) problems.push(`pipeline.log ${JSON.stringify(log)} for ${words.length} words`);
const failure = read(failed, 'pipeline.log');
if (failure.success !== false || !Array.isArray(failure.logs) || failure.logs.length === 0) problems.push('no failure form in pipeline.log');
if (existsSync(`${failed}/words.json`)) problems.push('a failed run wrote words.json');
for (const p of problems) console.log(`40-golden: ${p}`);
process.exit(problems.length ? 1 : 0);
JS
echo "40-golden: passed"
