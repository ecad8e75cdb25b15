#!/usr/bin/env bash
# Fuzzes the FLS log parser and the DOCX reader with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, each for FUZZ_SECONDS (default 60). Exit status 0 when neither
# crashed; crash inputs stay in the work folder.
#   scripts/fuzz.sh [work-folder]        FUZZ_SECONDS=5 scripts/fuzz.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$root/build/fuzz}"
seconds="${FUZZ_SECONDS:-60}"
cc="${FUZZ_CC:-clang-16}" cxx="${FUZZ_CXX:-clang++-16}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

# The fuzz targets link the application's own libraries, built with clang and the sanitizers
# (-DTAVIK_FUZZ=ON) in their own build folder; ccache keeps a rebuild quick.
echo "[fuzz] building in $work"
cmake -S "$root" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DTAVIK_FUZZ=ON -DBUILD_TESTING=OFF -DTAVIK_WITH_SHELL=OFF >/dev/null
cmake --build "$work" -j "${FUZZ_JOBS:-3}" --target fls_parser_fuzz docx_reader_fuzz
cd "$work"

# Seeds: a hearing log, and a small document both as an archive (odd first byte) and as markup.
mkdir -p corpus/fls corpus/docx
cat > corpus/fls/hearing.fls <<'FLS'
<fls><session><location>Court 3</location><date>2024-03-05</date>
<description>
Magistrate J. Citizen
Pros Sgt A. Brown
CO M. Lee
MON T. Nguyen
</description></session>
<note><time>10:02:15</time><speaker>Clerk</speaker><text>Matter: 2024/00123</text></note>
<note><time>10:05:00</time><text>Seq 1 charge of theft</text></note>
</fls>
FLS
xml='<?xml version="1.0"?><w:document><w:body><w:p><w:pPr><w:jc/></w:pPr><w:r><w:t>Tom &amp; Jerry</w:t><w:br/><w:t>&lt;x&gt;</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:body></w:document>'
printf '\x00%s' "$xml" > corpus/docx/markup
python3 - "$xml" <<'PY'
import io, sys, zipfile
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", "<Types/>")
    z.writestr("word/document.xml", sys.argv[1])
open("corpus/docx/archive", "wb").write(b"\x01" + buf.getvalue())
PY

status=0
for pair in fls_parser_fuzz:fls docx_reader_fuzz:docx; do
  target="${pair%%:*}" corpus="corpus/${pair##*:}"
  echo "[fuzz] $target for ${seconds}s"
  if ! "$work/desktop/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
       -artifact_prefix="$work/$target-" -print_final_stats=1 "$corpus" > "$work/$target.log" 2>&1; then
    echo "[fuzz] $target FAILED; see $work/$target.log"
    tail -40 "$work/$target.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|cov:' "$work/$target.log" | tail -2
  fi
done
exit $status
