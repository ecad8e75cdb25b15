#!/usr/bin/env bash
# Catches tests that write into the source tree.
#   scripts/source-tree-check.sh snapshot FILE   records the tree's untracked and modified files
#   scripts/source-tree-check.sh compare FILE    fails when files appeared or changed state since
# Outside a git checkout both do nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="$1" file="$2"
git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1 || exit 0
state() { git -C "$root" status --porcelain=v1 --untracked-files=all; }
case "$mode" in
  snapshot) state > "$file" ;;
  compare)
    left="$(state | grep -vxF -f "$file" || true)"
    if [ -n "$left" ]; then
      echo "The test run left files in the source tree:"
      echo "$left"
      exit 1
    fi
    ;;
  *) echo "usage: $0 snapshot|compare FILE" >&2; exit 2 ;;
esac
