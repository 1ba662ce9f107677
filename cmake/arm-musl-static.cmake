# Cross-compiles static programs for the Wiz itself: ARMv5TE code linked
# statically against Debian's armel musl C library (1.2), which runs on the
# device's Linux 2.6.24 (Debian's glibc asks for 3.2 and more). Everything
# the device build links comes from ZEL_DEVICE_ROOT, which scripts/device.sh
# fills: musl/ (musl-dev unpacked) and prefix/ (zlib, libpng, SDL 1.2,
# SDL_image and SDL_mixer, built statically with these same settings).
# Usage: cmake -S . -B DIR/kestrom -DCMAKE_TOOLCHAIN_FILE=cmake/arm-musl-static.cmake \
#          -DZEL_DEVICE_ROOT=DIR -DZEL_DEVICE_WIZ=ON -DZEL_GFX_DIR=...
# Run as a script it prints the C settings as shell assignments, which is
# how scripts/device.sh configures the libraries (autoconf, not CMake):
#   cmake -DZEL_DEVICE_ROOT=DIR -P cmake/arm-musl-static.cmake
#
# The compiler is Debian's arm-linux-gnueabi-gcc with a file of driver rules
# written here into DIR/toolchain/ (musl-dev's own names a dynamic loader and the
# position-independent start files): musl's headers, then the kernel's from
# the cross toolchain (musl-dev has none, and the glibc headers beside them
# must stay out), musl's static start files and libraries. libgcc,
# libgcc_eh and libc refer to each other (libc's raise() to the unwinder,
# the unwinder back to libc), so they are linked as one group; otherwise
# configure's link tests already fail on raise.
#
# C++ compiles against the cross toolchain's libstdc++ headers, but no C++
# run-time library is linked: glibc's libstdc++ does not work on musl, and
# the program uses only the header-only parts of the standard library.
# Exceptions, RTTI and guarded statics are off, since each needs code from
# libsupc++, and C++ programs are linked by the C driver, which adds no
# libstdc++ (GCC 12 has no -nostdlib++). scripts/device.sh checks that no
# libstdc++ symbol got in.

if(NOT ZEL_DEVICE_ROOT)
  message(FATAL_ERROR "arm-musl-static.cmake needs -DZEL_DEVICE_ROOT=DIR (scripts/device.sh makes it)")
endif()
get_filename_component(ZEL_DEVICE_ROOT ${ZEL_DEVICE_ROOT} ABSOLUTE)

set(ZEL_DEVICE_TRIPLET arm-linux-gnueabi)
set(ZEL_DEVICE_CROSS_ROOT /usr/${ZEL_DEVICE_TRIPLET})
set(ZEL_DEVICE_MUSL ${ZEL_DEVICE_ROOT}/musl/usr)
set(ZEL_DEVICE_MUSL_INCLUDE ${ZEL_DEVICE_MUSL}/include/arm-linux-musleabi)
set(ZEL_DEVICE_MUSL_LIB ${ZEL_DEVICE_MUSL}/lib/arm-linux-musleabi)
set(ZEL_DEVICE_PREFIX ${ZEL_DEVICE_ROOT}/prefix)
set(ZEL_DEVICE_TOOLCHAIN ${ZEL_DEVICE_ROOT}/toolchain)
# The cross toolchain's kernel headers (linux-libc-dev-armel-cross): its
# include folder also holds glibc's headers, so only these folders are
# linked into a folder of their own.
set(ZEL_DEVICE_KERNEL_HEADERS asm asm-generic drm linux misc mtd rdma sound video xen)

if(NOT EXISTS ${ZEL_DEVICE_MUSL_LIB}/libc.a)
  message(FATAL_ERROR "${ZEL_DEVICE_MUSL_LIB}/libc.a is missing: scripts/device.sh unpacks musl-dev there")
endif()
foreach(dir ${ZEL_DEVICE_KERNEL_HEADERS})
  if(NOT IS_SYMLINK ${ZEL_DEVICE_TOOLCHAIN}/kernel/${dir})
    file(MAKE_DIRECTORY ${ZEL_DEVICE_TOOLCHAIN}/kernel)
    file(CREATE_LINK ${ZEL_DEVICE_CROSS_ROOT}/include/${dir} ${ZEL_DEVICE_TOOLCHAIN}/kernel/${dir} SYMBOLIC)
  endif()
endforeach()

# "include%s" and ".%s" are the compiler's own folders (stddef.h, libgcc).
set(ZEL_DEVICE_RULES ${ZEL_DEVICE_TOOLCHAIN}/musl-static.rules)
set(includes "-nostdinc -isystem ${ZEL_DEVICE_MUSL_INCLUDE} -isystem ${ZEL_DEVICE_TOOLCHAIN}/kernel -isystem include%s")
file(CONFIGURE OUTPUT ${ZEL_DEVICE_RULES} @ONLY CONTENT "%rename cpp_options old_cpp_options

*cpp_options:
${includes} %(old_cpp_options)

*cc1:
%(cc1_cpu) ${includes}

*link_libgcc:
-L${ZEL_DEVICE_MUSL_LIB} -L .%s

*libgcc:
libgcc.a%s libgcc_eh.a%s

*link_gcc_c_sequence:
--start-group %G %L --end-group

*startfile:
${ZEL_DEVICE_MUSL_LIB}/crt1.o ${ZEL_DEVICE_MUSL_LIB}/crti.o crtbeginT.o%s

*endfile:
crtend.o%s ${ZEL_DEVICE_MUSL_LIB}/crtn.o

*link:
-nostdlib -static %{rdynamic:-export-dynamic}
")

# Every compile and link: the Wiz's ARMv5TE (as cmake/arm-linux-gnueabi.cmake),
# musl through the driver rules, code at a fixed address (Debian's compiler makes
# position-independent programs by default). Every link: a static program.
# The link flags stay out of CC: libtool takes a -static among a compile's
# arguments for its own option, and then no longer recognises the compiler.
set(ZEL_DEVICE_FLAGS "-specs=${ZEL_DEVICE_RULES} -march=armv5te -fno-pie")
set(ZEL_DEVICE_LINK_FLAGS "-static -no-pie")
set(ZEL_DEVICE_CXX_INCLUDE ${ZEL_DEVICE_CROSS_ROOT}/include/c++/12)
# libstdc++'s headers are configured for glibc and test its version with
# __GLIBC_PREREQ, which musl lacks: 0 keeps them on their plain paths.
set(ZEL_DEVICE_CXX_FLAGS "-isystem ${ZEL_DEVICE_CXX_INCLUDE} -isystem ${ZEL_DEVICE_CXX_INCLUDE}/${ZEL_DEVICE_TRIPLET} '-D__GLIBC_PREREQ(major,minor)=0' -fno-exceptions -fno-rtti -fno-threadsafe-statics")

if(CMAKE_SCRIPT_MODE_FILE)
  # For configure scripts: CC carries the flags every compile and link needs
  # (libtool passes CC on unchanged), CFLAGS only the optimisation, LDFLAGS
  # the static link.
  foreach(line
      "device_host='${ZEL_DEVICE_TRIPLET}'"
      "device_prefix='${ZEL_DEVICE_PREFIX}'"
      "device_cc='${ZEL_DEVICE_TRIPLET}-gcc ${ZEL_DEVICE_FLAGS}'"
      "device_ar='${ZEL_DEVICE_TRIPLET}-ar'"
      "device_ranlib='${ZEL_DEVICE_TRIPLET}-ranlib'"
      "device_cflags='-O2 -g'"
      "device_ldflags='${ZEL_DEVICE_LINK_FLAGS}'")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${line}")
  endforeach()
  return()
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER ${ZEL_DEVICE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZEL_DEVICE_TRIPLET}-g++)
set(CMAKE_C_FLAGS_INIT "${ZEL_DEVICE_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ZEL_DEVICE_FLAGS} ${ZEL_DEVICE_CXX_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ZEL_DEVICE_LINK_FLAGS}")
# The project is C++ alone, so the C driver is named here, not as <CMAKE_C_COMPILER>.
set(CMAKE_CXX_LINK_EXECUTABLE
    "${ZEL_DEVICE_TRIPLET}-gcc <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
# try_compile projects read this file again: they need the root too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEL_DEVICE_ROOT)

# Libraries and headers from musl and the static libraries only; programs
# (cmake, pkg-config, the emulator) from the host. pkg-config reads the
# static libraries' own .pc files and no others.
set(CMAKE_FIND_ROOT_PATH ${ZEL_DEVICE_PREFIX} ${ZEL_DEVICE_MUSL})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${ZEL_DEVICE_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The device's kernel and core, as scripts/device.sh runs the programs.
set(CMAKE_CROSSCOMPILING_EMULATOR "qemu-arm;-r;2.6.24;-cpu;arm926")
