# The whole program for the Wiz's processor, linked against Debian's armel SDL
# 1.2 libraries unpacked into ZEL_ARM_SYSROOT (scripts/arm-sysroot.sh makes
# it), and run on this machine under qemu-arm.
#
# The C and C++ libraries stay the cross toolchain's (/usr/arm-linux-gnueabi);
# the sysroot only adds SDL and what it needs. pkg-config reads the sysroot's
# .pc files and prefixes their paths with it; the linker follows the shared
# libraries' own dependencies inside it (-rpath-link).
#
# Every ARM program runs through ${CMAKE_BINARY_DIR}/arm-run, written here:
# qemu-arm emulating the Wiz's ARM926EJ-S, its loader and C library from the
# toolchain's root, the sysroot's libraries through the guest's
# LD_LIBRARY_PATH. ctest and test discovery use it as the emulator. Each
# program also gets a script run-<name> beside it, so that tests and the
# end-to-end drives can start it like a native one, also from inside another
# emulated program (this machine cannot exec an ARM binary directly).

if(NOT EXISTS ${ZEL_ARM_SYSROOT}/.complete)
  message(FATAL_ERROR "ZEL_ARM_SYSROOT=${ZEL_ARM_SYSROOT} is not a complete sysroot: make it with scripts/arm-sysroot.sh")
endif()

set(ZEL_ARM_TOOLCHAIN_ROOT /usr/arm-linux-gnueabi)
# The sysroot's library folders: Debian's two, and PulseAudio's private one
# (named by libpulse's RUNPATH, which neither the linker nor the loader can
# find below the sysroot by themselves).
set(ZEL_ARM_LIB_DIRS ${ZEL_ARM_SYSROOT}/usr/lib/arm-linux-gnueabi ${ZEL_ARM_SYSROOT}/lib/arm-linux-gnueabi
    ${ZEL_ARM_SYSROOT}/usr/lib/arm-linux-gnueabi/pulseaudio)

set(ENV{PKG_CONFIG_SYSROOT_DIR} ${ZEL_ARM_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} "${ZEL_ARM_SYSROOT}/usr/lib/arm-linux-gnueabi/pkgconfig:${ZEL_ARM_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# find_library() inside FindPkgConfig looks only below the find roots.
list(APPEND CMAKE_FIND_ROOT_PATH ${ZEL_ARM_SYSROOT})
foreach(dir ${ZEL_ARM_LIB_DIRS})
  add_link_options(-Wl,-rpath-link,${dir})
endforeach()

list(JOIN ZEL_ARM_LIB_DIRS ":" ZEL_ARM_LIBRARY_PATH)
set(ZEL_ARM_RUN ${CMAKE_BINARY_DIR}/arm-run)
file(WRITE ${ZEL_ARM_RUN} "#!/bin/sh
# Runs an ARM program of this build under qemu-arm as the Wiz's ARM926EJ-S.
# Usage: arm-run [-0 ARGV0] PROGRAM [ARGUMENTS]
# The program gets the caller's environment, with LD_LIBRARY_PATH naming the
# sysroot's library folders (a host one would be of no use to it). Its
# argv[0] is ARGV0, or else its run script run-NAME beside it: this machine
# cannot exec an ARM program, its run script it can, so a program that starts
# itself again by its argv[0] (GoogleTest's death tests) still can.
set -e
guest_path='${ZEL_ARM_LIBRARY_PATH}'
# A program started by an emulated one inherits that path, of ARM libraries
# only: qemu-arm itself, a host program, goes without it.
if [ \"\${LD_LIBRARY_PATH:-}\" = \"\$guest_path\" ]; then unset LD_LIBRARY_PATH; fi
argv0=
if [ \"\$1\" = -0 ]; then argv0=\$2; shift 2; fi
program=\$1
shift
if [ -z \"\$argv0\" ]; then
  argv0=\$(dirname \"\$program\")/run-\$(basename \"\$program\")
  [ -x \"\$argv0\" ] || argv0=\$program
fi
exec qemu-arm -cpu arm926 -L '${ZEL_ARM_TOOLCHAIN_ROOT}' -E \"LD_LIBRARY_PATH=\$guest_path\" \\
  -0 \"\$argv0\" \"\$program\" \"\$@\"
")
file(CHMOD ${ZEL_ARM_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEL_ARM_RUN})

# Once every target is known: run-<name> beside each program of every folder
# of the build, which runs it through arm-run with its arguments, the
# program's argv[0] being the path the script was started by (as a native
# program's would be).
function(zel_arm_write_run_scripts)
  set(dirs ${CMAKE_SOURCE_DIR})
  set(targets)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(more DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${more})
    list(APPEND dirs ${subdirs})
  endwhile()
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL EXECUTABLE)
      continue()
    endif()
    file(GENERATE OUTPUT $<TARGET_FILE_DIR:${target}>/run-$<TARGET_FILE_NAME:${target}> CONTENT "#!/bin/sh
# Runs the ARM build of ${target} on this machine under qemu-arm.
exec '${ZEL_ARM_RUN}' -0 \"\$0\" '$<TARGET_FILE:${target}>' \"\$@\"
" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
         WORLD_EXECUTE)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zel_arm_write_run_scripts)
