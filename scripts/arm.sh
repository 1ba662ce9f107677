#!/usr/bin/env bash
# Cross-builds Kestrom for the Wiz's processor (32-bit ARMv5, armel) and runs
# the SDL-free core's tests under qemu-arm:
#   build-arm-core/    the core and its tests, host configuration, run by ctest;
#   build-arm-device/  every source of the program in the device configuration,
#                      compiled without warnings (nothing is linked: the armel
#                      SDL libraries cannot be installed beside the host's).
# The artwork modules come from the host build's converter (build/).
# Exits with 2 when the cross packages cannot be installed, 1 on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
cross_packages=(g++-arm-linux-gnueabi qemu-user googletest)
toolchain="$PWD/cmake/arm-linux-gnueabi.cmake"

echo "== arm: installing what is missing (host packages, then the cross packages)"
scripts/deps.sh
if ! scripts/deps.sh "${cross_packages[@]}"; then
  echo "arm: the cross packages (${cross_packages[*]}) cannot be installed; no ARM build." >&2
  exit 2
fi

echo "== arm: generating the artwork modules with the host build (build/)"
cmake -S . -B build >/dev/null
cmake --build build --target kestrom_gfx -j"$jobs"

echo "== arm: building the core and its tests (build-arm-core/)"
cmake -S . -B build-arm-core -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DZEL_CORE_ONLY=ON -DZEL_WERROR=ON >/dev/null
cmake --build build-arm-core -j"$jobs"

echo "== arm: compiling every source in the device configuration (build-arm-device/)"
cmake -S . -B build-arm-device -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DZEL_DEVICE_WIZ=ON -DZEL_COMPILE_ONLY=ON -DZEL_WERROR=ON -DKESTROM_TESTS=OFF \
  -DZEL_GFX_DIR="$PWD/build/app/gfx" >/dev/null
cmake --build build-arm-device -j"$jobs"

echo "== arm: running the core's tests under qemu-arm"
ctest --test-dir build-arm-core --output-on-failure -j"$jobs"

echo "== arm: all done"
