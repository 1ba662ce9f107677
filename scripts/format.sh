#!/usr/bin/env bash
# Keeps the house layout of every C++ file the repository tracks, by
# clang-format and the .clang-format beside this folder.
#   scripts/format.sh          rewrites the files that differ
#   scripts/format.sh --check  changes nothing; lists the files that differ
#                              and exits 1 when there are any
# The layout is Debian 12's clang-format (version 14); another version may
# lay out a few lines differently.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null 2>&1; then
  scripts/deps.sh clang-format
fi
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | while read -r f; do [ -f "$f" ] && echo "$f"; done)
if [ "${1:-}" = "--check" ]; then
  differ=()
  for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || differ+=("$f")
  done
  if [ ${#differ[@]} -gt 0 ]; then
    echo "format: these files differ from the house layout (scripts/format.sh rewrites them):" >&2
    printf '  %s\n' "${differ[@]}" >&2
    exit 1
  fi
  echo "format: all ${#files[@]} C++ files follow the house layout"
  exit 0
fi
clang-format -i "${files[@]}"
