#!/usr/bin/env bash
# Builds Kestrom for the Wiz itself and checks it under emulation:
#   build-device/prefix/         zlib, libpng, SDL 1.2 (frame buffer and dummy
#                                video, OSS and dummy audio, Linux joystick),
#                                SDL_image (PNG) and SDL_mixer (WAV), static,
#                                for ARMv5TE against musl, from Debian's
#                                source packages (cmake/arm-musl-static.cmake
#                                holds the cross settings);
#   build-device/kestrom/        the program and kestrom-cli, static, in the
#                                device configuration (ZEL_DEVICE_WIZ=ON);
#   build-device/card/game/      what goes into the card's game folder:
#                                kestrom.ini, kestrom/kestrom.gpe and its icon
#                                kestrom/kestrom.png, and kestrom/README.txt
#                                for the Wiz owner;
#   build-device/kestrom-wiz.zip that game/ folder, to unzip at a card's root;
#   build-device/kestrom-cli     the static task program, for the checks.
# Then the checks, all under qemu-arm as the Wiz's kernel (-r 2.6.24) and
# core (-cpu arm926): the static kestrom-cli against the glibc ARM build's
# (build-arm/, scripts/arm.sh) on sample cards, every task dry and written,
# with the system calls 2.6.24 lacks refused where the emulator lets them be
# (tools/enosys_run.cpp); every system call those runs and the program's
# start-up make is one 2.6.24 has, or a first try that falls back
# (scripts/device/newer-syscalls.txt); the program starts on SDL's dummy
# drivers, prints the framework's lines and shuts down on a quit, in a
# private mount namespace where the device's hardware is masked.
# What is complete is reused, and said so: the musl root and each library
# carry a mark (.complete, prefix/.complete-NAME: the hash of the library's
# whole recipe) and are made again when their recipe changes; the program's
# build folder is configured afresh when the toolchain file changes; the
# checks are not run again on the same programs, scripts and emulator
# (checks/.passed). Exits with 2 when the packages cannot be had, 1 on any
# failure.
#   scripts/device.sh          everything above
#   scripts/device.sh build    the libraries and the programs alone (with the
#                              device build's pixel benchmark, which
#                              scripts/count.sh counts), no card, no checks
set -euo pipefail
cd "$(dirname "$0")/.."
lib_nothing="no device build"
# shellcheck source=scripts/lib.sh
. scripts/lib.sh

mode=${1:-all}
case "$mode" in
  all | build) ;;
  *)
    echo "usage: $0 [build]" >&2
    exit 1
    ;;
esac

started=$SECONDS
repo=$PWD
out=$PWD/build-device
prefix=$out/prefix
toolchain=$PWD/cmake/arm-musl-static.cmake
cross_packages=(gcc-arm-linux-gnueabi g++-arm-linux-gnueabi qemu-user)
gfx=$PWD/build/app/gfx
mkdir -p "$out"

echo "== device: installing what is missing (host packages, then the cross packages)"
scripts/deps.sh python3 dpkg-dev file patch
scripts/deps.sh "${cross_packages[@]}" || cannot_be_had "the cross packages (${cross_packages[*]}) cannot be installed"

echo "== device: Debian's armel musl C library (build-device/musl/)"
musl_status=0
scripts/arm-sysroot.sh "$out/musl" musl-dev || musl_status=$?
[ "$musl_status" -eq "$CANNOT_BE_HAD" ] && cannot_be_had "Debian's musl-dev:armel cannot be had"
[ "$musl_status" -ne 0 ] && exit 1

# The cross settings for the libraries' configure scripts, from the
# toolchain file: device_host, device_prefix, device_cc, device_ar,
# device_ranlib, device_cflags, device_ldflags.
eval "$(cmake -DZEL_DEVICE_ROOT="$out" -P "$toolchain")"

# ---------------------------------------------------------------- sources

# The source packages come through a private apt configuration under
# build-device/apt/ (scripts/device/private-apt.sh). A package is taken from
# the first archive that hands out its original tarball; Debian's patches
# are applied when its .dsc and .debian.tar come too, else the original
# tarball serves alone (a snapshot mirror may lack some of a version's
# files).
sources=$out/sources
mkdir -p "$sources" "$out/apt"
private_apt_root=$out/apt
# shellcheck source=scripts/device/private-apt.sh
. scripts/device/private-apt.sh
[ ${#archives[@]} -gt 0 ] || cannot_be_had "the machine's package lists name no archive"

# Unpacks source package $1 into folder $2 (made anew); prints how. The
# first archive that hands out the whole package is taken; failing that,
# the first that hands out its original tarball.
unpack_source() {
  local package=$1 dest=$2 i uris f orig dsc debian tarball_only=""
  for i in "${!archives[@]}"; do
    private_apt "$i" || continue
    uris=$(apt-get "${apt_options[@]}" source --print-uris -q "$package" 2>/dev/null | grep "^'") || continue
    (cd "$sources" && apt-get "${apt_options[@]}" source --download-only -q "$package" >/dev/null 2>&1) || true
    orig="" dsc="" debian=""
    for f in $(awk '{ print $2 }' <<<"$uris"); do
      [ -f "$sources/$f" ] || continue
      case "$f" in
        *.dsc) dsc=$f ;;
        *.debian.tar.*) debian=$f ;;
        *.orig.tar.*) orig=$f ;;
      esac
    done
    [ -n "$orig" ] && [ -z "$tarball_only" ] && tarball_only=$orig
    if [ -n "$orig" ] && [ -n "$dsc" ] && [ -n "$debian" ]; then
      rm -rf "$dest"
      dpkg-source --no-check -x "$sources/$dsc" "$dest" >/dev/null
      echo "$dsc with Debian's patches"
      return 0
    fi
  done
  [ -n "$tarball_only" ] || return 1
  rm -rf "$dest"
  mkdir -p "$dest"
  tar -xf "$sources/$tarball_only" -C "$dest" --strip-components=1
  echo "$tarball_only alone (Debian's patches could not be fetched)"
}

# ---------------------------------------------------------------- libraries

# The libraries in build order (each may use the ones before it): Debian's
# source package, how it is configured, and its configure arguments after
# the common ones (static only, the cross compiler, the prefix). Nothing is
# built that the program does not use: SDL without X11, OpenGL, ALSA,
# PulseAudio, CD-ROM or shared-object loading; SDL_image with PNG alone;
# SDL_mixer with its built-in WAV (and AIFF, VOC) reader alone.
libraries=(zlib libpng sdl sdl_image sdl_mixer)
declare -A source_of=([zlib]=zlib [libpng]=libpng1.6 [sdl]=libsdl1.2 [sdl_image]=sdl-image1.2
  [sdl_mixer]=sdl-mixer1.2)
declare -A configure_of=(
  [zlib]="--static"
  [libpng]="--enable-arm-neon=no"
  [sdl]="--disable-video-x11 --without-x --disable-dga --disable-video-dga --disable-video-directfb
    --disable-video-ps2gs --disable-video-ps3 --disable-video-ggi --disable-video-svga
    --disable-video-vgl --disable-video-wscons --disable-video-aalib --disable-video-caca
    --disable-video-qtopia --disable-video-picogui --disable-video-nanox --disable-video-opengl
    --enable-video-fbcon --enable-video-dummy --disable-input-tslib
    --enable-oss --disable-alsa --disable-esd --disable-pulseaudio --disable-arts --disable-nas
    --disable-diskaudio --enable-dummyaudio --disable-cdrom --disable-loadso --disable-sdl-dlopen --disable-rpath
    --enable-joystick --enable-input-events --enable-threads --enable-timers --disable-nasm"
  [sdl_image]="--with-sdl-prefix=$prefix --disable-sdltest --disable-bmp --disable-gif --disable-jpg
    --disable-lbm --disable-pcx --enable-png --disable-png-shared --disable-pnm --disable-tga
    --disable-tif --disable-xcf --disable-xpm --disable-xv --disable-webp"
  [sdl_mixer]="--with-sdl-prefix=$prefix --disable-sdltest --disable-music-cmd --disable-music-mod
    --disable-music-mod-modplug --disable-music-mod-mikmod --disable-music-midi --disable-music-ogg
    --disable-music-flac --disable-music-mp3 --disable-music-mp3-mad-gpl --disable-smpegtest"
)
# Patches of ours, applied to the unpacked source (scripts/device/).
declare -A patches_of=([sdl]="sdl-1.2-wiz.patch")

# Builds library $1 from the source in $2 into the prefix; its output goes
# to build-device/logs/NAME.log.
build_library() {
  local name=$1 src=$2 log=$out/logs/$1.log p
  # shellcheck disable=SC2206 # the arguments are split on purpose
  local args=(${configure_of[$name]})
  for p in ${patches_of[$name]:-}; do
    patch -d "$src" -p1 --batch --forward <"scripts/device/$p" >>"$log"
  done
  if [ "$name" = zlib ]; then
    # zlib's own configure script: the cross tools come by CHOST and CC.
    (cd "$src" && CHOST=$device_host CC=$device_cc CFLAGS=$device_cflags LDFLAGS=$device_ldflags \
      AR=$device_ar RANLIB=$device_ranlib \
      ./configure --prefix="$prefix" "${args[@]}") >>"$log" 2>&1
  else
    (cd "$src" && ./configure --host="$device_host" --prefix="$prefix" --disable-shared --enable-static \
      CC="$device_cc" CFLAGS="$device_cflags" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib $device_ldflags" \
      AR="$device_ar" RANLIB="$device_ranlib" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH= \
      "${args[@]}") >>"$log" 2>&1
  fi
  make -C "$src" -j"$jobs" >>"$log" 2>&1
  make -C "$src" install >>"$log" 2>&1
}

# The source files the archives hand out for package $1, archive by archive
# ("N: FILE" lines): their names hold its version, and say whether Debian's
# patches come too.
source_files() {
  local i
  for i in "${!archives[@]}"; do
    private_apt "$i" || continue
    apt-get "${apt_options[@]}" source --print-uris -q "$1" 2>/dev/null | grep "^'" |
      awk -v archive="$i" '{ print archive ": " $2 }' || true
  done
}

# A library's recipe is everything its build depends on: the toolchain
# file, the cross compiler, musl, the build steps (build_library), the
# recipe of the library before it, its source package with the files of the
# version the archives hand out, its configure arguments and our patches.
# Its mark holds the recipe's hash on its first line, then the recipe and
# what it was built from. A library whose mark holds another hash is built
# again, and so is every one after it; the others are reused.
echo "== device: the static libraries (build-device/prefix/)"
mkdir -p "$prefix" "$out/src" "$out/logs"
common="toolchain file: $(sha256sum <"$toolchain" | cut -d' ' -f1)
compiler: $("$device_host-gcc" --version | head -n 1)
musl: $(tr '\n' ' ' <"$out/musl/.complete")
build steps: $(declare -f build_library | sha256sum | cut -d' ' -f1)"
previous=none
rebuilt=""
for name in "${libraries[@]}"; do
  src=$out/src/$name
  patches=""
  for p in ${patches_of[$name]:-}; do patches="$patches $p $(sha256sum <"scripts/device/$p" | cut -d' ' -f1)"; done
  # shellcheck disable=SC2086 # the arguments' spacing is not part of the recipe
  recipe="$common
after: $previous
source: ${source_of[$name]}: $(source_files "${source_of[$name]}" | paste -sd' ')
configure: $(echo ${configure_of[$name]})
patches:$patches"
  hash=$(sha256sum <<<"$recipe" | cut -d' ' -f1)
  previous=$hash
  mark=$prefix/.complete-$name
  if [ -z "$rebuilt" ] && [ -f "$mark" ] && [ "$(head -n 1 "$mark")" = "$hash" ]; then
    echo "device: reused $name, built before from $(sed -n 's/^built from: //p' "$mark") (recipe ${hash:0:12})"
    continue
  fi
  if [ -n "$rebuilt" ]; then
    echo "device: $name is built again, after the libraries before it"
  elif [ -f "$mark" ]; then
    echo "device: $name is built again, its recipe changed:"
    diff <(sed -n '2,/^built from: /p' "$mark" | grep -v '^built from: ') - <<<"$recipe" |
      sed -n 's/^< /device:   was: /p; s/^> /device:   now: /p' || true
  fi
  how=$(unpack_source "${source_of[$name]}" "$src") ||
    cannot_be_had "the source package ${source_of[$name]} cannot be had"
  echo "device: building $name from $how"
  rm -f "$mark" "$out/logs/$name.log"
  if ! build_library "$name" "$src"; then
    echo "device: building $name failed; the end of build-device/logs/$name.log:" >&2
    tail -n 30 "$out/logs/$name.log" >&2
    exit 1
  fi
  printf '%s\n%s\nbuilt from: %s\n' "$hash" "$recipe" "$how" >"$mark"
  rebuilt=1
done

# ---------------------------------------------------------------- programs

echo "== device: the host build's artwork modules, kestrom-cli and enosys_run (build/)"
configure_build
cmake --build build --target kestrom_gfx kestrom-cli enosys_run -j"$jobs"

echo "== device: kestrom and kestrom-cli, static, device configuration (build-device/kestrom/)"
# The compilers and flags a toolchain file gives are kept in the build
# folder's cache when it is first configured: after a change of the file the
# folder is configured afresh.
toolchain_mark=$out/kestrom/.toolchain
fresh=()
if [ -f "$out/kestrom/CMakeCache.txt" ] && ! sha256sum --status -c "$toolchain_mark" 2>/dev/null; then
  echo "device: $toolchain changed: build-device/kestrom/ is configured afresh"
  fresh=(--fresh)
fi
cmake "${fresh[@]}" -S . -B "$out/kestrom" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZEL_DEVICE_ROOT="$out" \
  -DZEL_DEVICE_WIZ=ON -DKESTROM_TESTS=OFF -DZEL_GFX_DIR="$gfx" -DZEL_WERROR=ON >/dev/null
sha256sum "$toolchain" >"$toolchain_mark"
# The libraries are linked by name (-lSDL and so on), which the build does
# not follow: after one was built again, the programs are linked again.
if [ -n "$rebuilt" ]; then
  rm -f "$out/kestrom/kestrom" "$out/kestrom/kestrom-cli" "$out/kestrom/syscall_probe" \
    "$out/kestrom/kestrom_count_gfx"
fi
cmake --build "$out/kestrom" --target kestrom kestrom-cli syscall_probe kestrom_count_gfx -j"$jobs"
if [ "$mode" = build ]; then
  echo "== device: built in $((SECONDS - started)) s: build-device/kestrom/"
  exit 0
fi

echo "== device: checking the static programs"
libstdcxx_symbols=$out/logs/libstdc++.symbols
# Every global symbol the C++ run-time libraries define (weak template
# instances aside: the headers instantiate those in our own objects too).
arm-linux-gnueabi-nm --defined-only -g "$(arm-linux-gnueabi-g++ -print-file-name=libstdc++.a)" \
  "$(arm-linux-gnueabi-g++ -print-file-name=libsupc++.a)" 2>/dev/null |
  awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u >"$libstdcxx_symbols"
for program in kestrom kestrom-cli; do
  binary=$out/kestrom/$program
  file -b "$binary" | grep -q "statically linked" || { echo "device: $program is not statically linked: $(file -b "$binary")" >&2; exit 1; }
  arch=$(readelf -A "$binary" | awk '/Tag_CPU_arch:/ { print $2 }')
  [ "$arch" = v5TE ] || { echo "device: $program is built for $arch, not v5TE" >&2; exit 1; }
  from_libstdcxx=$(arm-linux-gnueabi-nm --defined-only -g "$binary" | awk '$2 ~ /^[TDBR]$/ { print $3 }' |
    sort -u | comm -12 - "$libstdcxx_symbols")
  [ -z "$from_libstdcxx" ] || { echo "device: $program holds libstdc++ symbols: $from_libstdcxx" >&2; exit 1; }
  echo "device: $program: statically linked, Tag_CPU_arch $arch, no libstdc++ symbol"
done

# ---------------------------------------------------------------- the card

echo "== device: laying out the card (build-device/card/) and the zip"
card=$out/card
rm -rf "$card" "$out/kestrom-wiz.zip"
mkdir -p "$card/game/kestrom"
arm-linux-gnueabi-strip -o "$card/game/kestrom/kestrom.gpe" "$out/kestrom/kestrom"
python3 tools/make_art.py --icon "$card/game/kestrom/kestrom.png"
# The Wiz owner's README.txt, its version filled in by CMake.
cp "$out/kestrom/release/README.txt" "$card/game/kestrom/README.txt"
# The launcher INI file is the one the tool's own make task writes for a
# program in the game folder, so its format lives in one place. That run's
# undo journal is the build's bookkeeping, not the package's: it goes.
build/kestrom-cli --sd "$card" --write make game >"$out/logs/card-make.log"
rm -rf "$card/kestrom-undo"
expected_ini='[info]
name="kestrom"
path="/kestrom/kestrom.gpe"
icon="/kestrom/kestrom.png"'
if ! printf '%s\n' "$expected_ini" | cmp -s - "$card/game/kestrom.ini"; then
  echo "device: the make task wrote another kestrom.ini:" >&2
  cat "$card/game/kestrom.ini" >&2
  exit 1
fi
cp "$out/kestrom/kestrom-cli" "$out/kestrom-cli"
python3 tools/device_check.py zip "$card" game "$out/kestrom-wiz.zip"
python3 -m zipfile -l "$out/kestrom-wiz.zip" | sed "s/^/device:   /"

# ---------------------------------------------------------------- checks

echo "== device: the glibc ARM build's kestrom-cli to compare with (build-arm/, scripts/arm.sh cli)"
arm_status=0
scripts/arm.sh cli >"$out/logs/arm-cli.log" 2>&1 || arm_status=$?
if [ "$arm_status" -ne 0 ]; then
  tail -n 20 "$out/logs/arm-cli.log" >&2
  [ "$arm_status" -eq "$CANNOT_BE_HAD" ] && cannot_be_had "the glibc ARM build cannot be made"
  exit 1
fi

# The end of every run: what it made, and how big the two programs are.
finish() {
  echo "== device: all done in $((SECONDS - started)) s: build-device/card/, build-device/kestrom-wiz.zip, build-device/kestrom-cli"
  ls -l "$card/game/kestrom/kestrom.gpe" "$out/kestrom-cli" | awk '{ print "device:   " $5 " bytes  " $NF }'
}

# The checks below depend on nothing but the programs they run (the device
# build's, the glibc ARM build's kestrom-cli with its libraries and run
# scripts, the host's kestrom-cli and enosys_run), the scripts and tools
# that run and judge them, the system call table and the emulator. When
# all of those are as they were when the checks last passed, their verdict
# stands and they are not run again (removing build-device/checks/ runs
# them anyway).
checks=$out/checks
checks_mark=$checks/.passed
checks_recipe=$({
  sha256sum "$out/kestrom/kestrom" "$out/kestrom/kestrom-cli" "$out/kestrom/syscall_probe" \
    build-arm/kestrom-cli build-arm/run-kestrom-cli build-arm/arm-run build-arm/sysroot/.complete \
    build/kestrom-cli build/enosys_run scripts/device.sh scripts/device/* tools/*.py tests/e2e/*.py \
    /usr/arm-linux-gnueabi/include/asm/unistd-eabi.h
  qemu-arm --version | head -n 1
} | sha256sum | cut -d' ' -f1)
if [ -f "$checks_mark" ] && [ "$(cat "$checks_mark")" = "$checks_recipe" ]; then
  echo "== device: reused the checks: they passed on these same programs, scripts and emulator (build-device/checks/, ${checks_recipe:0:12})"
  finish
  exit 0
fi

work=$(mktemp -d /tmp/kestrom-device.XXXXXX)
trap 'rm -rf "$work"' EXIT
rm -rf "$checks"
mkdir -p "$checks" "$work/run" "$work/samples"

# The ENOSYS check and how every device binary runs: in the masked
# namespace, through the ENOSYS check, emulating the Wiz's kernel release
# and core (scripts/device/emulation.sh); the caller adds -D LOG -strace
# and the program.
# shellcheck source=scripts/device/emulation.sh
. scripts/device/emulation.sh

echo "== device: which newer calls the ENOSYS check refuses (tools/syscall_probe)"
mapfile -t listed < <(python3 tools/device_check.py list "$newer")
(cd "$work/run" && "$repo/scripts/device/masked.sh" "${qemu_device[@]}" "$out/kestrom/syscall_probe" "${listed[@]}") \
  >"$checks/probe-plain.txt"
(cd "$work/run" && "${run_device[@]}" "$out/kestrom/syscall_probe" "${listed[@]}") >"$checks/probe-refused.txt"
python3 tools/device_check.py probe "$newer" "$checks/probe-plain.txt" "$checks/probe-refused.txt"

# The sample cards, each a root with mnt/sd and mnt/nand: the demo card;
# a card holding only the package (on it every task must leave every file
# as it was); a card without a game folder (every task reports a failure).
python3 tools/demo_card.py "$work/samples/demo" >/dev/null
mkdir -p "$work/samples/package/mnt/nand" "$work/samples/no-game/mnt/sd" "$work/samples/no-game/mnt/nand"
cp -a "$card" "$work/samples/package/mnt/sd"

# Every task invocation the two builds are compared on, each run dry and
# with --write on every sample card. "A+B" runs A with --write, then B
# (dry or with --write) on the same card: a real run, then its undo.
invocations=("make game" "make sd" "make nand" "icons" "delete" "undo" "make sd+undo" "icons+undo"
  "delete+undo")

# Runs one side's kestrom-cli in the run folder on $work/card: glibc (the
# tested ARM build) or device (the static build, strace to $2).
run_cli() {
  local side=$1 log=$2
  shift 2
  if [ "$side" = glibc ]; then
    (cd "$work/run" && "$repo/build-arm/run-kestrom-cli" "$@")
  else
    (cd "$work/run" && "${run_device[@]}" -D "$log" -strace "$out/kestrom-cli" "$@")
  fi
}

echo "== device: the static kestrom-cli against the glibc ARM build's, under the ENOSYS check"
runs=0
for sample in "$work"/samples/*; do
  for invocation in "${invocations[@]}"; do
    for write in "" --write; do
      runs=$((runs + 1))
      label="$(basename "$sample"): kestrom-cli ${write:+$write }$invocation"
      for side in glibc device; do
        rm -rf "$work/card"
        cp -a "$sample" "$work/card"
        status=0
        : >"$work/$side.out"
        : >"$work/$side.err"
        IFS=+ read -r -a parts <<<"$invocation"
        for i in "${!parts[@]}"; do
          part=${parts[$i]}
          flag=--write
          [ "$i" -eq $((${#parts[@]} - 1)) ] && flag=$write
          # shellcheck disable=SC2086 # the invocation's words are split on purpose
          run_cli "$side" "$checks/cli-$runs-${part%% *}.strace" --sd "$work/card/mnt/sd" \
            --nand "$work/card/mnt/nand" $flag $part >>"$work/$side.out" 2>>"$work/$side.err" ||
            status=$?
        done
        echo "$status" >"$work/$side.status"
        rm -rf "$work/$side.card"
        mv "$work/card" "$work/$side.card"
      done
      for part in out err status; do
        if ! cmp -s "$work/glibc.$part" "$work/device.$part"; then
          echo "device: $label: the two builds differ in their standard $part:" >&2
          diff "$work/glibc.$part" "$work/device.$part" >&2 || true
          exit 1
        fi
      done
      if ! diff -r "$work/glibc.card" "$work/device.card" >"$work/card.diff"; then
        echo "device: $label: the two builds left different cards:" >&2
        cat "$work/card.diff" >&2
        exit 1
      fi
      # A dry run, and any run on the package's own card, leaves the card
      # as it was; a real run and its undo leave it as it was but for the
      # undo folder (the tool's bookkeeping).
      if [ "${#parts[@]}" -eq 1 ] && { [ -z "$write" ] || [ "$(basename "$sample")" = package ]; } &&
        ! diff -r "$sample" "$work/device.card" >"$work/card.diff"; then
        echo "device: $label changed the card:" >&2
        cat "$work/card.diff" >&2
        exit 1
      fi
      if [ "${#parts[@]}" -gt 1 ] && [ -n "$write" ] &&
        ! diff -r -x kestrom-undo "$sample" "$work/device.card" >"$work/card.diff"; then
        echo "device: $label did not give back the card:" >&2
        cat "$work/card.diff" >&2
        exit 1
      fi
      echo "device: same: $label (exit $(cat "$work/device.status"), $(wc -l <"$work/device.out") lines)"
    done
  done
done

# The program's start-up on SDL's dummy drivers, in a fresh folder of its
# own (which holds no mmuhack.ko), on the demo card: once as it starts, once
# with sound on (zel.cfg), which starts SDL's audio and SDL_mixer too. Once
# SDL has its SIGINT handler (it makes the signal a quit event, on which the
# framework ends the state machine), a quit is sent every second: the run
# must print the framework's start-up and shut-down lines and end by itself
# with status 0. The frame pacing waits by reading the clock, millions of
# calls a minute under qemu: the -strace log (qemu's standard error) keeps
# the first 50 lines of each call.
strace_cut='{ key = $2; sub(/\(.*/, "", key); if (count[key]++ < 50) { print; fflush() } }'
declare -A startup_config=([plain]="" [sound]="sound=on")
for name in plain sound; do
  echo "== device: the program's start-up ($name), dummy drivers, masked, under the ENOSYS check"
  dir=$work/start-$name
  log=$checks/start-$name.strace
  mkdir -p "$dir"
  [ -n "${startup_config[$name]}" ] && echo "${startup_config[$name]}" >"$dir/zel.cfg"
  # The first command of the pipeline becomes qemu by exec: its pid is the
  # one to signal.
  (cd "$dir" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTROM_ROOT="$work/samples/demo" \
    sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$dir/pid" "${run_device[@]}" -strace "$out/kestrom/kestrom" \
    2>&1 >"$checks/start-$name.out" | awk "$strace_cut" >"$log") &
  pipeline=$!
  for _ in $(seq 1200); do
    grep -q "rt_sigaction(SIGINT,0x" "$log" 2>/dev/null && break
    kill -0 "$pipeline" 2>/dev/null || break
    sleep 0.1
  done
  pid=$(cat "$dir/pid" 2>/dev/null) || pid=""
  for _ in $(seq 60); do
    [ -n "$pid" ] && kill -INT "$pid" 2>/dev/null || break
    sleep 1
  done
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    echo "device: the program did not shut down on a quit" >&2
  fi
  status=0
  wait "$pipeline" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "device: the program's start-up ended with status $status; its output and log:" >&2
    cat "$checks/start-$name.out" >&2
    grep -v "^[0-9]* [a-z_0-9]*(" "$log" >&2 || true
    exit 1
  fi
  python3 tools/device_check.py startup "$checks/start-$name.out"
done

echo "== device: only calls that Linux 2.6.24 has, or listed first tries ($newer)"
python3 tools/device_check.py syscalls "$newer" /usr/arm-linux-gnueabi/include/asm/unistd-eabi.h \
  "$checks"/*.strace

echo "$checks_recipe" >"$checks_mark"
finish
