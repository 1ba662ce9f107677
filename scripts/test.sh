#!/usr/bin/env bash
# Installs what is missing, builds Kestrom, and runs every test: the plain
# build, then the same tests under AddressSanitizer and UBSan, then a few
# seconds of each fuzz target (skipped, and said so, without clang++ and
# libFuzzer), then the core's tests cross-built for ARM under qemu-arm
# (skipped, and said so, when the cross packages cannot be installed).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

echo "== installing what is missing"
scripts/deps.sh python3 xvfb xdotool imagemagick valgrind clang clang-format libclang-rt-14-dev

echo "== checking the layout of the C++ files (scripts/format.sh --check)"
scripts/format.sh --check

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

echo "== building (build/)"
cmake -S . -B build -DZEL_WERROR=$werror >/dev/null
cmake --build build -j"$jobs"
echo "== running the tests"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== building with sanitizers (build-asan/)"
cmake -S . -B build-asan -DZEL_SANITIZE=ON -DZEL_WERROR=$werror -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
echo "== running the tests under AddressSanitizer and UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== fuzzing the readers of untrusted bytes for a few seconds each (scripts/fuzz.sh)"
scripts/fuzz.sh 5

echo "== cross-building for ARM and running the core's tests under qemu-arm (scripts/arm.sh)"
arm_status=0
scripts/arm.sh || arm_status=$?
if [ "$arm_status" -eq 2 ]; then
  echo "== ARM run SKIPPED: the cross packages cannot be installed on this machine"
  echo "== all other tests passed"
  exit 0
elif [ "$arm_status" -ne 0 ]; then
  echo "== the ARM build or its tests FAILED" >&2
  exit 1
fi

echo "== all tests passed"
