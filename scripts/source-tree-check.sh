#!/usr/bin/env bash
# Catches a build or tests that write into the source tree.
#   scripts/source-tree-check.sh snapshot FILE BUILD   records the tree's untracked, ignored and
#                                                       modified files (before the build)
#   scripts/source-tree-check.sh compare FILE BUILD    fails when files appeared or changed state since
# Ignored files count too (a stray *.log anywhere); what is meant to be written is left out: the
# build folder BUILD, the interface's build output ui/dist and the packages setup installs in
# ui/node_modules. Outside a git checkout both do nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -eq 3 ] || { echo "usage: $0 snapshot|compare FILE BUILD" >&2; exit 2; }
mode="$1" file="$2" build="$3"
git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1 || exit 0
mkdir -p "$build"
build="$(cd "$build" && pwd)"
excluded=("ui/node_modules/" "ui/dist/")
case "$build/" in "$root"/*) excluded+=("${build#"$root"/}/") ;; esac
# each line is "XY path"; a path in (or naming) a left-out folder is dropped
state() {
  git -C "$root" status --porcelain=v1 --untracked-files=all --ignored=matching |
    awk -v skip="${excluded[*]}" 'BEGIN { n = split(skip, dirs, " ") }
      { path = substr($0, 4); for (i = 1; i <= n; i++) if (index(path "/", dirs[i]) == 1) next; print }'
}
case "$mode" in
  snapshot) state > "$file" ;;
  compare)
    left="$(state | grep -vxF -f "$file" || true)"
    if [ -n "$left" ]; then
      echo "The build or the tests left files in the source tree:"
      echo "$left"
      exit 1
    fi
    ;;
  *) echo "usage: $0 snapshot|compare FILE BUILD" >&2; exit 2 ;;
esac
