#!/usr/bin/env bash
# Fuzzes readers of outside input with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, each target for FUZZ_SECONDS (default 60): the FLS parser and the DOCX
# reader (files a user picks), the address parser and the JSON reader. Exit status 0 when none
# crashed; crash inputs stay in the work folder, with each target's log.
#   scripts/fuzz.sh [work-folder]        FUZZ_SECONDS=600 scripts/fuzz.sh
#   FUZZ_TARGETS="url_fuzz json_reader_fuzz" scripts/fuzz.sh   only these
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$root/build/fuzz}"
seconds="${FUZZ_SECONDS:-60}"
cc="${FUZZ_CC:-clang-16}" cxx="${FUZZ_CXX:-clang++-16}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

# target:folder of its program in the build:seed corpus
all=(fls_parser_fuzz:desktop/fuzz:fls docx_reader_fuzz:desktop/fuzz:docx url_fuzz:platform/fuzz:url
     json_reader_fuzz:platform/fuzz:json)
wanted="${FUZZ_TARGETS:-}"
targets=()
for entry in "${all[@]}"; do
  name="${entry%%:*}"
  if [ -z "$wanted" ] || [[ " $wanted " == *" $name "* ]]; then targets+=("$entry"); fi
done

# The fuzz targets link the application's own libraries, built with clang and the sanitizers
# (-DTAVIK_FUZZ=ON) in their own build folder; ccache keeps a rebuild quick.
echo "[fuzz] building in $work"
cmake -S "$root" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DTAVIK_FUZZ=ON -DBUILD_TESTING=OFF -DTAVIK_WITH_SHELL=OFF >/dev/null
cmake --build "$work" -j "${FUZZ_JOBS:-3}" --target "${targets[@]%%:*}"
cd "$work"

# Seeds: what the application writes and reads, one small file each.
bash "$root/scripts/fuzz-seeds.sh" "$work/corpus"

status=0
for entry in "${targets[@]}"; do
  target="${entry%%:*}" rest="${entry#*:}"
  folder="${rest%%:*}" corpus="corpus/${rest#*:}"
  echo "[fuzz] $target for ${seconds}s"
  if ! "$work/$folder/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=20 \
       -artifact_prefix="$work/$target-" -print_final_stats=1 "$corpus" > "$work/$target.log" 2>&1; then
    echo "[fuzz] $target FAILED; see $work/$target.log"
    tail -40 "$work/$target.log"
    status=1
  else
    runs="$(grep -E 'stat::number_of_executed_units' "$work/$target.log" | tail -1 | awk '{print $2}')"
    echo "[fuzz] $target: ${runs:-?} executions, no crash"
  fi
done
exit $status
