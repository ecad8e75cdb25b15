#!/usr/bin/env bash
# A few seconds of fuzzing of the FLS parser and the DOCX reader; the full runs are scripts/fuzz.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
FUZZ_SECONDS=3 bash "$root/scripts/fuzz.sh" "${BUILD_DIR:-$root/build}/fuzz-smoke"
