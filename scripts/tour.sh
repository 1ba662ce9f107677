#!/usr/bin/env bash
# A scripted tour of Kestrom without a display: installs what is missing,
# builds (both programs, as cmake --install wants them), then runs the
# program on a fresh demo card under a private Xvfb, pressing keys as a
# person would. Saves a screenshot of every screen in
# out/tour/ (or the folder given) and prints the INI files the tasks wrote,
# changed and deleted.
# Usage: scripts/tour.sh [screenshot-folder]
#        scripts/tour.sh --docs   the tour in out/tour/, then the README's two
#                                 screenshots copied into docs/: the task menu
#                                 (docs/task-menu.png) and a finished dry run
#                                 (docs/dry-run.png)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
docs=""
if [ "${1:-}" = --docs ]; then
  docs=1
  shift
fi
out=${1:-out/tour}
scripts/deps.sh python3 xvfb xdotool imagemagick
echo "== building (build/)"
configure_build
cmake --build build -j"$jobs" --target kestrom kestrom-cli
mkdir -p "$out"
echo "== touring build/kestrom"
if [ -z "$docs" ]; then
  exec python3 tools/tour.py --kestrom build/kestrom --cli build/kestrom-cli --out "$out"
fi
rm -f "$out"/*.png
python3 tools/tour.py --kestrom build/kestrom --cli build/kestrom-cli --out "$out"
# The first screen of each kind the tour saved.
for pair in task-menu:task-menu dry-run:make-whole-card-safety-on; do
  shot=$(find "$out" -name "[0-9]*-${pair#*:}.png" | sort | head -n 1)
  [ -n "$shot" ] || { echo "tour: the tour saved no ${pair#*:} screen" >&2; exit 1; }
  cp "$shot" "docs/${pair%%:*}.png"
  echo "tour: docs/${pair%%:*}.png is $shot"
done
