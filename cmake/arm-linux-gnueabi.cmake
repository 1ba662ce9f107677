# Cross-compiles for the Wiz's processor: 32-bit little-endian ARMv5 (armel)
# with Debian's arm-linux-gnueabi toolchain. Programs built with it run on
# this machine under qemu-arm, which is how ctest and test discovery run them.
# Usage: cmake -S . -B build-arm-core -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake -DZEL_CORE_ONLY=ON
# The whole program also needs the target's SDL: -DZEL_ARM_SYSROOT=DIR (see
# arm-sysroot.cmake, which also replaces the emulator below with one that
# finds the sysroot's libraries).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv5te")
set(CMAKE_CXX_FLAGS_INIT "-march=armv5te")

# Libraries and headers come from the cross root only; programs (cmake, the
# emulator) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Wiz's core is an ARM926EJ-S: emulating that model rather than qemu's
# newest one makes any instruction beyond ARMv5TE fail the tests.
set(CMAKE_CROSSCOMPILING_EMULATOR "qemu-arm;-cpu;arm926;-L;/usr/arm-linux-gnueabi")
