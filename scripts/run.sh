#!/usr/bin/env bash
# Installs what is missing, builds Kestrom and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
echo "== building (build/)"
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)"
echo "== starting build/kestrom"
exec build/kestrom "$@"
