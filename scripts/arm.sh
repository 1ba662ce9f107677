#!/usr/bin/env bash
# Cross-builds Kestrom for the Wiz's processor (32-bit ARMv5, armel) and runs
# every test of the program and the framework under qemu-arm, emulating the
# Wiz's ARM926EJ-S:
#   build-arm/          the whole program, the framework and all tests, host
#                       configuration, linked against Debian's armel SDL 1.2
#                       libraries unpacked into build-arm/sysroot/
#                       (scripts/arm-sysroot.sh); ctest runs them, the
#                       end-to-end drives included, under qemu-arm.
#                       build-arm/run-kestrom starts the program on this PC;
#   build-arm-core/     the SDL-free core alone (ZEL_CORE_ONLY=ON), built to
#                       keep that configuration building (its tests run in
#                       build-arm/);
#   build-arm-device/   every source in the device configuration
#                       (ZEL_DEVICE_WIZ=ON), compiled without warnings and
#                       never linked or run: its code touches the device's
#                       hardware.
# The artwork modules come from the host build's converter (build/).
# "scripts/arm.sh cli" makes build-arm/ as above but builds only its
# kestrom-cli, and runs nothing (scripts/device.sh compares the device
# build's with it).
# Exits with 2 when the cross packages or the armel SDL packages cannot be
# had, 1 on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh

only_cli=""
if [ "${1:-}" = cli ]; then only_cli=1; fi

cross_packages=(g++-arm-linux-gnueabi qemu-user googletest)
toolchain="$PWD/cmake/arm-linux-gnueabi.cmake"
sysroot="$PWD/build-arm/sysroot"
gfx="$PWD/build/app/gfx"

echo "== arm: installing what is missing (host packages, then the cross packages)"
scripts/deps.sh python3 xvfb xdotool imagemagick
if ! scripts/deps.sh "${cross_packages[@]}"; then
  echo "arm: the cross packages (${cross_packages[*]}) cannot be installed; no ARM build." >&2
  exit "$CANNOT_BE_HAD"
fi

echo "== arm: the armel SDL libraries (build-arm/sysroot/)"
sysroot_status=0
scripts/arm-sysroot.sh "$sysroot" || sysroot_status=$?
if [ "$sysroot_status" -eq "$CANNOT_BE_HAD" ]; then
  echo "arm: Debian's armel SDL packages cannot be had; no ARM build." >&2
  exit "$CANNOT_BE_HAD"
elif [ "$sysroot_status" -ne 0 ]; then
  exit 1
fi

echo "== arm: generating the artwork modules with the host build (build/)"
configure_build
cmake --build build --target kestrom_gfx -j"$jobs"

echo "== arm: building the program, the framework and the tests (build-arm/)"
cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZEL_ARM_SYSROOT="$sysroot" \
  -DZEL_GFX_DIR="$gfx" -DKESTROM_TESTS=ON -DZEL_WERROR=ON >/dev/null
if [ -n "$only_cli" ]; then
  cmake --build build-arm --target kestrom-cli -j"$jobs"
  echo "== arm: build-arm/kestrom-cli built"
  exit 0
fi
cmake --build build-arm -j"$jobs"

echo "== arm: building the SDL-free core alone (build-arm-core/)"
cmake -S . -B build-arm-core -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DZEL_CORE_ONLY=ON -DZEL_WERROR=ON -DKESTROM_TESTS=OFF >/dev/null
cmake --build build-arm-core -j"$jobs"

echo "== arm: compiling every source in the device configuration (build-arm-device/)"
cmake -S . -B build-arm-device -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DZEL_DEVICE_WIZ=ON -DZEL_COMPILE_ONLY=ON -DZEL_WERROR=ON -DKESTROM_TESTS=OFF \
  -DZEL_SDL_INCLUDE_DIR="$sysroot/usr/include/SDL" -DZEL_GFX_DIR="$gfx" >/dev/null
cmake --build build-arm-device -j"$jobs"

echo "== arm: running every test under qemu-arm (build-arm/)"
ctest --test-dir build-arm --output-on-failure -j"$jobs"

echo "== arm: all done"
