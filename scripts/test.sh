#!/usr/bin/env bash
# Installs what is missing, builds Kestrom, and runs every test: the plain
# build, then the same tests under AddressSanitizer and UBSan, then a few
# seconds of each fuzz target (skipped, and said so, without clang++ and
# libFuzzer), then the whole program and its tests cross-built for ARM and
# run under qemu-arm (skipped, and said so, when the cross packages or
# Debian's armel SDL packages cannot be had), then the static build for the
# Wiz itself with its checks under qemu-arm (scripts/device.sh: skipped, and
# said so, when its packages cannot be had) and the check that the device
# build's pixel code stays at or below SDL's instruction counts
# (scripts/count.sh check: counted under qemu-arm), then that build's card
# started on a whole emulated ARM system (scripts/wizbox.sh: skipped likewise,
# and without the device build), then the release in dist/
# (scripts/release.sh) and its checks: the zip, the package's contents and
# lintian, and the package installed into a clean Debian root and used there
# (tests/release/check_release.py).
# The optional tools are installed apart from the required packages, so
# that one which cannot be installed only skips its own part: valgrind (the
# end-to-end runs under valgrind report themselves skipped), clang and
# libFuzzer's runtime (fuzzing), fusefat and dosfstools (the task tests and
# end-to-end runs on FAT32 cards, ctest's fat.* tests, which skip themselves
# without them or without FUSE). KESTROM_VALGRIND_PACKAGES,
# KESTROM_FUZZ_PACKAGES and KESTROM_FAT_PACKAGES name other packages for them
# (a name that does not exist tries that path).
# The closing summary names every part that was skipped, and the tests
# ctest skipped in build/ and build-asan/, each reason once with its count
# (tools/ctest_skipped.py: most need FUSE, a mount or another user).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

echo "== installing what is missing"
scripts/deps.sh python3 xvfb xdotool imagemagick clang-format strace time
skipped=()
# Installs one optional group of packages. When it cannot be installed and
# its tool is not there either, says which part is skipped (that part then
# skips itself: the valgrind runs exit 77, scripts/fuzz.sh says so).
# Adds the tests of ctest's last run in build folder $1 that skipped, one
# line for each reason, to the summary.
ctest_skipped() {
  local line
  while IFS= read -r line; do skipped+=("$1: $line"); done < <(python3 tools/ctest_skipped.py "$1")
}
optional() {
  local what=$1 tool=$2 packages=$3
  # shellcheck disable=SC2086 # the package names are split on purpose
  scripts/deps.sh $packages && return 0
  if command -v "$tool" >/dev/null 2>&1; then
    echo "== $packages could not be installed, but $tool is there: $what will run"
  else
    echo "== $packages cannot be installed: $what SKIPPED"
    skipped+=("$what ($packages not installed)")
  fi
}
optional "the end-to-end runs under valgrind" valgrind "${KESTROM_VALGRIND_PACKAGES:-valgrind}"
optional "fuzzing" clang++ "${KESTROM_FUZZ_PACKAGES:-clang libclang-rt-14-dev}"
optional "the tests on FAT32 cards" fusefat "${KESTROM_FAT_PACKAGES:-fusefat dosfstools}"
if [ ! -w /dev/fuse ]; then
  echo "== no /dev/fuse here: the tests on FAT32 cards SKIPPED"
  skipped+=("the tests on FAT32 cards (no /dev/fuse)")
fi

echo "== checking the layout of the C++ files (scripts/format.sh --check)"
scripts/format.sh --check

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

echo "== building (build/)"
# The build type is named (configure_build): build/ may have been
# configured otherwise by hand (the README's install from source makes a
# Release build there).
configure_build
cmake --build build -j"$jobs"
echo "== running the tests"
ctest --test-dir build --output-on-failure -j"$jobs"
ctest_skipped build

echo "== building with sanitizers (build-asan/)"
cmake -S . -B build-asan -DKESTROM_TESTS=ON -DZEL_SANITIZE=ON -DZEL_WERROR=$werror -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
echo "== running the tests under AddressSanitizer and UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
ctest_skipped build-asan

echo "== fuzzing the readers of untrusted bytes for a few seconds each (scripts/fuzz.sh)"
scripts/fuzz.sh 5

# Runs one cross step's command; its exit status CANNOT_BE_HAD means that its packages
# cannot be had here: the step is then skipped, and named at the end.
# Returns 1 for a skipped step.
cross_step() {
  local what=$1 packages=$2 status=0
  shift 2
  "$@" || status=$?
  if [ "$status" -eq "$CANNOT_BE_HAD" ]; then
    echo "== $what SKIPPED: $packages cannot be had on this machine"
    skipped+=("$what")
    return 1
  elif [ "$status" -ne 0 ]; then
    echo "== $what FAILED" >&2
    exit 1
  fi
}

echo "== cross-building for ARM and running every test under qemu-arm (scripts/arm.sh)"
cross_step "the ARM build and its tests" "the cross packages or the armel SDL packages" scripts/arm.sh || true

echo "== building for the Wiz itself and checking it under qemu-arm (scripts/device.sh)"
if cross_step "the device build and its checks" \
  "the cross packages, Debian's armel musl or the libraries' source packages" scripts/device.sh; then
  echo "== the device build's pixel code at or below SDL's instruction counts (scripts/count.sh check)"
  cross_step "the device build's instruction counts" "Debian's qemu source package (the plugin's header)" \
    scripts/count.sh check || true

  echo "== the whole emulated Wiz: the card's zip on Debian's ARM kernel in qemu-system-arm (scripts/wizbox.sh)"
  cross_step "the whole emulated Wiz" \
    "qemu-system-arm and the image tools, Debian's armel kernel or busybox, or FUSE" scripts/wizbox.sh || true

  echo "== making the release and checking it (scripts/release.sh, tests/release/check_release.py)"
  if cross_step "the release and its checks" "the device build's packages" scripts/release.sh; then
    scripts/deps.sh lintian mmdebstrap man-db
    python3 tests/release/check_release.py --dist dist --source .
  fi
else
  echo "== the whole emulated Wiz and the release SKIPPED: no device build"
  skipped+=("the whole emulated Wiz and the release (no device build)")
fi

if [ ${#skipped[@]} -gt 0 ]; then
  echo "== all tests that could run passed; SKIPPED here:"
  printf '==   %s\n' "${skipped[@]}"
else
  echo "== all tests passed"
fi
