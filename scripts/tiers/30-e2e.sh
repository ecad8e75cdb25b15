#!/usr/bin/env bash
# End-to-end: the real application under a virtual display and a private session bus, driven by
# WebKitWebDriver. Everything it starts is stopped by the driver script or dies with the bus.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
binary="$build/core/tavik"
if grep -q '^TAVIK_WITH_SHELL:BOOL=OFF' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "30-e2e: skipped, this build has no desktop shell"
  exit 0
fi
[ -x "$binary" ] || { echo "30-e2e: $binary is missing (no shell in this build?)"; exit 1; }

home="$(mktemp -d "${TMPDIR:-/tmp}/tavik_e2e_home_XXXXXX")"
trap 'rm -rf "$home"' EXIT
mkdir -p "$build/e2e"

env -i PATH="$PATH" HOME="$home" LANG=C.UTF-8 \
  XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
  TAVIK_SKIP_UPDATE_CHECK=1 TAVIK_DEBUG=1 \
  WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 \
  WEBKIT_DISABLE_DMABUF_RENDERER=1 \
  LIBGL_ALWAYS_SOFTWARE=1 \
  GST_PLUGIN_FEATURE_RANK="fakeaudiosink:MAX,pulsesink:NONE,alsasink:NONE,openalsink:NONE" \
  TAVIK_E2E_BINARY="$binary" TAVIK_E2E_OUT="$build/e2e" \
  timeout 180 xvfb-run -a -s "-screen 0 1600x1000x24" \
  dbus-run-session -- sh -c 'rc=0; for s in "$1"/scripts/e2e/*-e2e.mjs; do node "$s" || rc=1; done; exit $rc' sh "$root"
