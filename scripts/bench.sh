#!/usr/bin/env bash
# Installs what is missing (Google Benchmark among it), builds the
# benchmarks with -O2 in build-bench/ and runs them: the pixel code against
# SDL's own blitters and fills, one table of pairs; then the tasks that
# change the card on generated cards of 5,000 and 20,000 programs, in a real
# window under a private Xvfb and on the dummy video driver side by side,
# with and without the undo journal, and the undo of each run. Options are
# handed to the pixel benchmark (for instance --benchmark_filter=blend).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh libbenchmark-dev xvfb

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
echo "== building the benchmarks (build-bench/, -O2)"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DKESTROM_TESTS=OFF -DKESTROM_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc 2>/dev/null || echo 2)" --target kestrom_bench_gfx kestrom_bench_tasks
echo "== the pixel code against SDL 1.2 (MPix/s; ratios of times per pixel)"
build-bench/kestrom_bench_gfx "$@"
echo "== the tasks at scale, in a window and on the dummy driver, with and without the journal, and undo (generated cards in /tmp)"
build-bench/kestrom_bench_tasks
