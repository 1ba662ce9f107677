#!/usr/bin/env bash
# Installs what is missing, builds Kestrom and kestrom-cli (what cmake
# --install installs) and starts Kestrom on a fresh demo SD card (made by
# tools/demo_card.py in a scratch folder, given to the program through
# KESTROM_ROOT). With a display (DISPLAY set) it opens a window and,
# when the program ends, prints the INI files it wrote, changed and deleted;
# without one it runs the scripted tour under Xvfb (scripts/tour.sh).
# Usage: scripts/run.sh [screenshot-folder for the tour]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
if [ -z "${DISPLAY:-}" ]; then
  echo "== no display: running the scripted tour under Xvfb"
  exec scripts/tour.sh "$@"
fi
scripts/deps.sh python3
echo "== building (build/)"
configure_build
cmake --build build -j"$jobs" --target kestrom kestrom-cli
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrom-demo.XXXXXX")
python3 tools/demo_card.py "$scratch/card"
cp -a "$scratch/card" "$scratch/card-before"
echo "== starting build/kestrom on the demo card"
echo "   keys: Up/Down move, z = B (choose), x = X (back), c = SELECT (safety),"
echo "         Enter = MENU (leave, or continue after a task)"
status=0
bin=$(pwd)/build/kestrom
(cd "$scratch" && KESTROM_ROOT="$scratch/card" "$bin") || status=$?
echo "== what the tasks did to the card ($scratch/card):"
python3 tools/card_diff.py "$scratch/card-before" "$scratch/card"
exit $status
