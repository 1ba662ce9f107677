#!/usr/bin/env bash
# A scripted tour of Kestrom without a display: installs what is missing,
# builds (both programs, as cmake --install wants them), then runs the
# program on a fresh demo card under a private Xvfb, pressing keys as a
# person would. Saves a screenshot of every screen in
# out/tour/ (or the folder given) and prints the INI files the tasks wrote,
# changed and deleted.
# Usage: scripts/tour.sh [screenshot-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-out/tour}
scripts/deps.sh python3 xvfb xdotool imagemagick
echo "== building (build/)"
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target kestrom kestrom-cli
mkdir -p "$out"
echo "== touring build/kestrom"
exec python3 tools/tour.py --kestrom build/kestrom --cli build/kestrom-cli --out "$out"
