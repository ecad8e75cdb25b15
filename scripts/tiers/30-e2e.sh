#!/usr/bin/env bash
# End-to-end: the real application under a virtual display and a private session bus, driven by
# WebKitWebDriver. Each script of scripts/e2e runs alone, with its own display, bus and empty HOME,
# under its own time bound: at the bound `timeout` ends the script's whole process group (node,
# the driver, the application, Xvfb, the bus) and the next script still runs. A script that needs
# longer than the default says so in a line of its own: "// e2e-timeout: SECONDS".
set -euo pipefail
source "$(dirname "$0")/../node-path.sh"
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
binary="$build/core/tavik"
default_bound=120
if grep -q '^TAVIK_WITH_SHELL:BOOL=OFF' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "30-e2e: skipped, this build has no desktop shell"
  exit 0
fi
[ -x "$binary" ] || { echo "30-e2e: $binary is missing (no shell in this build?)"; exit 1; }
# Scripts that set a test hook variable need a build that reads them (platform/test_hooks.hpp);
# in any other they would fail late and obscurely (a file dialog left open until the bound).
hooks_built_in=no
grep -q '^TAVIK_TEST_HOOKS:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && hooks_built_in=yes
hook_variables='TAVIK_TEST_CA_FILE|TAVIK_TEST_RELEASE_PUBLIC_KEY|TAVIK_TEST_GITHUB_API_HOST|TAVIK_DIALOG_SCRIPT'

homes="$(mktemp -d "${TMPDIR:-/tmp}/tavik_e2e_XXXXXX")"
trap 'rm -rf "$homes"' EXIT
mkdir -p "$build/e2e"

bound_of() {
  local bound
  bound="$(sed -n 's|^// e2e-timeout: *\([0-9][0-9]*\) *$|\1|p' "$1" | head -n 1)"
  echo "${bound:-$default_bound}"
}

# One script in a fresh session of its own; its status is the script's, or 124/137 at the bound.
run_alone() {
  local script="$1" home="$2" bound="$3"
  env -i PATH="$PATH" HOME="$home" LANG=C.UTF-8 \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    TAVIK_SKIP_UPDATE_CHECK=1 TAVIK_DEBUG=1 \
    WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 \
    WEBKIT_DISABLE_DMABUF_RENDERER=1 \
    LIBGL_ALWAYS_SOFTWARE=1 \
    GST_PLUGIN_FEATURE_RANK="fakeaudiosink:MAX,pulsesink:NONE,alsasink:NONE,openalsink:NONE" \
    TAVIK_E2E_BINARY="$binary" TAVIK_E2E_OUT="$build/e2e" \
    timeout -k 10 "$bound" xvfb-run -a -s "-screen 0 1600x1000x24" \
    dbus-run-session -- node "$script"
}

summary=()
passed=0
failed=0
# E2E_ONLY=NAME runs only scripts/e2e/NAME-e2e.mjs (a glob: E2E_ONLY='multi*'), while working on one;
# E2E_SCRIPT=PATH runs that one script in the same session (the interface's benchmarks of the real
# application in ui/bench, which are not part of the tier).
if [ -n "${E2E_SCRIPT:-}" ]; then scripts=("$E2E_SCRIPT"); else scripts=("$root"/scripts/e2e/${E2E_ONLY:-*}-e2e.mjs); fi
for script in "${scripts[@]}"; do
  name="$(basename "$script")"
  bound="$(bound_of "$script")"
  home="$homes/${name%.mjs}"
  mkdir -p "$home"
  echo "== e2e: $name (bound ${bound} s)"
  if [ "$hooks_built_in" = no ] && grep -qE "$hook_variables" "$script"; then
    line="e2e: $name FAILED: it needs a build with test hooks (TAVIK_TEST_HOOKS=ON, as make test builds)"
    echo "$line"; summary+=("$line"); failed=$((failed + 1))
    continue
  fi
  started="$EPOCHREALTIME"
  status=0
  run_alone "$script" "$home" "$bound" || status=$?
  took="$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')"
  case "$status" in
    0) line="e2e: $name passed in $took s"; passed=$((passed + 1)) ;;
    124|137) line="e2e: $name FAILED: still running at its bound of $bound s, stopped"; failed=$((failed + 1)) ;;
    *) line="e2e: $name FAILED (status $status) in $took s"; failed=$((failed + 1)) ;;
  esac
  echo "$line"
  summary+=("$line")
done

echo "== e2e summary"
printf '%s\n' "${summary[@]}"
echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
