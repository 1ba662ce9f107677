#!/usr/bin/env bash
# Installs what is missing (Google Benchmark among it), builds the
# benchmarks with -O2 in build-bench/ and runs them: the pixel code against
# SDL's own blitters and fills, one table of pairs, timed on this PC and,
# beside those times, counted on the device build (its instructions per
# pixel under qemu-arm, scripts/count.sh: the same figures on every run and
# every machine); then the tasks that change the card on generated cards of
# 5,000 and 20,000 programs, in a real window under a private Xvfb and on
# the dummy video driver side by side, with and without the undo journal,
# and the undo of each run; then the same tasks on the device build,
# counted per program on cards of 500, 5,000 and 20,000 programs, dry and
# written. The device build is made first (scripts/device.sh build); where
# its packages cannot be had, the device's figures are left out and the
# script says so. Options are handed to the pixel benchmark (for instance
# --benchmark_filter=blend).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh

scripts/deps.sh libbenchmark-dev xvfb

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
echo "== building the benchmarks (build-bench/, -O2)"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DKESTROM_TESTS=OFF -DKESTROM_BENCH=ON >/dev/null
cmake --build build-bench -j"$jobs" --target kestrom_bench_gfx kestrom_bench_tasks

echo "== the device build (scripts/device.sh build; its log in build-bench/device-build.log)"
device=yes
status=0
scripts/device.sh build >build-bench/device-build.log 2>&1 || status=$?
if [ "$status" -eq "$CANNOT_BE_HAD" ]; then
  device=""
  echo "bench: the device build cannot be made here (see its log): the device's figures are left out"
elif [ "$status" -ne 0 ]; then
  tail -n 20 build-bench/device-build.log >&2
  exit 1
fi
device_counts=()
if [ -n "$device" ]; then
  echo "== the pixel pairs counted on the device build (scripts/count.sh pixels)"
  counts_status=0
  scripts/count.sh pixels build-bench/device-pixels.txt || counts_status=$?
  if [ "$counts_status" -eq 0 ]; then
    device_counts=(--device-counts=build-bench/device-pixels.txt)
  elif [ "$counts_status" -eq "$CANNOT_BE_HAD" ]; then
    device=""
    echo "bench: the counting plugin cannot be built here: the device's figures are left out"
  else
    exit 1
  fi
fi

echo "== the pixel code against SDL 1.2 (MPix/s and ratios of times; on the device build instructions per pixel)"
build-bench/kestrom_bench_gfx "${device_counts[@]}" "$@"
echo "== the tasks at scale, in a window and on the dummy driver, with and without the journal, and undo (generated cards in /tmp)"
build-bench/kestrom_bench_tasks
if [ -n "$device" ]; then
  echo "== the tasks on the device build, counted per program (scripts/count.sh tasks; cards on a tmpfs)"
  scripts/count.sh tasks 500 5000 20000
fi
