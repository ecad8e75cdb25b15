#!/usr/bin/env bash
# A few seconds of each fuzz target of scripts/fuzz.sh, which also runs them longer.
# Its clang build goes through the compiler cache like the main build, on every core: the
# tiers before it have ended.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
FUZZ_SECONDS=3 FUZZ_JOBS="${FUZZ_JOBS:-$(nproc)}" bash "$root/scripts/fuzz.sh" "${BUILD_DIR:-$root/build}/fuzz-smoke"
