#!/usr/bin/env bash
# End-to-end: the real application under a virtual display and a private session bus, driven by
# WebKitWebDriver. Each script of scripts/e2e runs in a session of its own (scripts/e2e/
# private-session.sh: its own display, bus, empty HOME and TMPDIR, in network and mount namespaces
# of its own, since the application's media server listens on a fixed port), under its own time
# bound: at the bound `timeout` ends the script's whole process group (node, the driver, the
# application, Xvfb, the bus). A script that needs longer than the default says so in a line of
# its own: "// e2e-timeout: SECONDS". Scripts run side by side, E2E_JOBS at a time (default: a
# quarter of the cores, at least 1, at most 3: each application with its web process and software
# rendering wants about two cores, and the key checks time windows of a few hundred milliseconds,
# which a starved window misses); each one's output is printed whole when it ends. Where no
# namespace can be made (neither as root nor in a user namespace), they run one at a time.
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

# Fresh network and mount namespaces for each script where they can be made: as root, else inside
# a user namespace of our own.
if unshare -n -m true 2>/dev/null; then namespace=(unshare -n -m --)
elif unshare -r -n -m true 2>/dev/null; then namespace=(unshare -r -n -m --)
else namespace=()
fi
cores="$(nproc)"
jobs="${E2E_JOBS:-$(( cores / 4 < 1 ? 1 : (cores / 4 > 3 ? 3 : cores / 4) ))}"
if [ ${#namespace[@]} -eq 0 ]; then
  echo "30-e2e: no namespace can be made here, so the scripts run one at a time"
  jobs=1
fi

# One script in a fresh session of its own; its status is the script's, or 124/137 at the bound.
run_alone() {
  local script="$1" home="$2" bound="$3" own=""
  [ ${#namespace[@]} -gt 0 ] && own=1
  mkdir -p "$home/tmp"
  env -i PATH="$PATH" HOME="$home" TMPDIR="$home/tmp" LANG=C.UTF-8 \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    TAVIK_SKIP_UPDATE_CHECK=1 TAVIK_DEBUG=1 \
    WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 \
    WEBKIT_DISABLE_DMABUF_RENDERER=1 \
    LIBGL_ALWAYS_SOFTWARE=1 \
    GST_PLUGIN_FEATURE_RANK="fakeaudiosink:MAX,pulsesink:NONE,alsasink:NONE,openalsink:NONE" \
    TAVIK_E2E_BINARY="$binary" TAVIK_E2E_OUT="$build/e2e" E2E_OWN_NAMESPACE="$own" \
    "${namespace[@]}" timeout -k 10 "$bound" bash "$root/scripts/e2e/private-session.sh" "$script"
}

# Runs one script to its log and leaves its summary line beside it.
run_one() {
  local script="$1" log="$2" name bound home status=0 started took line
  name="$(basename "$script")"
  bound="$(bound_of "$script")"
  home="$homes/${name%.mjs}"
  mkdir -p "$home"
  {
    echo "== e2e: $name (bound ${bound} s)"
    if [ "$hooks_built_in" = no ] && grep -qE "$hook_variables" "$script"; then
      echo "e2e: $name FAILED: it needs a build with test hooks (TAVIK_TEST_HOOKS=ON, as make test builds)" | tee "$log.line"
      return
    fi
    started="$EPOCHREALTIME"
    run_alone "$script" "$home" "$bound" </dev/null || status=$?
    took="$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')"
    case "$status" in
      0) line="e2e: $name passed in $took s" ;;
      124|137) line="e2e: $name FAILED: still running at its bound of $bound s, stopped" ;;
      *) line="e2e: $name FAILED (status $status) in $took s" ;;
    esac
    echo "$line" | tee "$log.line"
  } >"$log" 2>&1
}

# E2E_ONLY=NAME runs only scripts/e2e/NAME-e2e.mjs (a glob: E2E_ONLY='multi*'), while working on one;
# E2E_SCRIPT=PATH runs that one script in the same session (the interface's benchmarks of the real
# application in ui/bench, which are not part of the tier).
if [ -n "${E2E_SCRIPT:-}" ]; then scripts=("$E2E_SCRIPT"); else scripts=("$root"/scripts/e2e/${E2E_ONLY:-*}-e2e.mjs); fi
logs="$homes/logs"
mkdir -p "$logs"
[ ${#scripts[@]} -gt 1 ] && echo "== e2e: ${#scripts[@]} scripts, $jobs at a time"
declare -A ended_log
running=0
for i in "${!scripts[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n -p ended || true
    cat "$logs/${ended_log[$ended]}"
    running=$((running - 1))
  fi
  run_one "${scripts[$i]}" "$logs/$i" &
  ended_log[$!]="$i"
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n -p ended || true
  cat "$logs/${ended_log[$ended]}"
  running=$((running - 1))
done

summary=()
passed=0
failed=0
for i in "${!scripts[@]}"; do
  line="$(cat "$logs/$i.line" 2>/dev/null || echo "e2e: $(basename "${scripts[$i]}") FAILED: it left no result")"
  summary+=("$line")
  case "$line" in *" passed in "*) passed=$((passed + 1)) ;; *) failed=$((failed + 1)) ;; esac
done
echo "== e2e summary"
printf '%s\n' "${summary[@]}"
echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
