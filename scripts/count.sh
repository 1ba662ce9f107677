#!/usr/bin/env bash
# Counts what the device build executes: instructions, loads and stores, and
# system calls, under qemu-arm as the Wiz's kernel and core, with the
# counting plugin (tools/qemu_count.c). Unlike times, the counts are the
# same on every run and every machine (tools/device_count.py says how the
# runs are made so).
#   scripts/count.sh pixels FILE    every side of every pixel pair
#                                   (bench/gfx_pairs.h) with its pixels and
#                                   counts into FILE, for kestrom_bench_gfx's
#                                   --device-counts
#   scripts/count.sh check          the pixel pairs counted twice: the same
#                                   counts both times, and ours at or below
#                                   SDL's instructions for every pair
#   scripts/count.sh tasks [N ...]  kestrom-cli's make, icons and delete, dry
#                                   and with --write, on generated cards of N
#                                   programs (default 500 5000 20000): counts
#                                   per program
#   scripts/count.sh profile N TASK [--write]
#                                   one such run's instructions by function
#   scripts/count.sh pixel-profile PAIR SIDE
#                                   one side (ours, sdl, floor) of one pixel
#                                   pair: its instructions by function
# Needs the device build (scripts/device.sh, or scripts/device.sh build) and
# the host's build/enosys_run. The plugin is built in build-count/ against
# the header include/qemu/qemu-plugin.h of Debian's qemu source package, of
# the installed qemu-user's version, fetched once through the device build's
# private apt configuration (only that header is kept). Exits with 2 when
# the header cannot be had, 1 on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
lib_nothing="nothing counted"
# shellcheck source=scripts/lib.sh
. scripts/lib.sh

repo=$PWD
out=$repo/build-count
device=$repo/build-device
header_dir=$out/qemu-plugin
plugin=$out/qemu_count.so

usage() {
  cat >&2 <<'EOF_USAGE'
usage: scripts/count.sh pixels FILE
       scripts/count.sh check
       scripts/count.sh tasks [N ...]
       scripts/count.sh profile N TASK [--write]
       scripts/count.sh pixel-profile PAIR SIDE
EOF_USAGE
  exit 1
}
[ $# -ge 1 ] || usage

# The plugin's header, from the source package of the qemu-user installed
# (its binary rebuilds share the source's version): the first archive that
# hands out its original tarball; failing that, the archives' own qemu
# source, whose header must then be of the same plugin API (checked below).
fetch_header() {
  [ -f "$header_dir/qemu-plugin.h" ] && return 0
  local version fetch i tarball="" wanted
  version=$(dpkg-query -W -f='${source:Version}' qemu-user 2>/dev/null) ||
    cannot_be_had "qemu-user is not installed"
  private_apt_root=$device/apt
  # shellcheck source=scripts/device/private-apt.sh
  . scripts/device/private-apt.sh
  fetch=$(mktemp -d "$out/fetch.XXXXXX")
  for wanted in "qemu=$version" qemu; do
    for i in "${!archives[@]}"; do
      private_apt "$i" || continue
      (cd "$fetch" && apt-get "${apt_options[@]}" source --download-only -q "$wanted" >/dev/null 2>&1) || true
      tarball=$(find "$fetch" -maxdepth 1 -name 'qemu_*.orig.tar.*' | head -n 1)
      [ -n "$tarball" ] && break 2
    done
  done
  if [ -z "$tarball" ]; then
    rm -rf "$fetch"
    cannot_be_had "Debian's qemu source package $version cannot be had"
  fi
  tar -xf "$tarball" -C "$fetch" --wildcards --no-anchored 'include/qemu/qemu-plugin.h'
  mkdir -p "$header_dir"
  find "$fetch" -path '*/include/qemu/qemu-plugin.h' -exec mv {} "$header_dir/qemu-plugin.h" \;
  rm -rf "$fetch"
  [ -f "$header_dir/qemu-plugin.h" ] || cannot_be_had "the qemu source package $version holds no qemu-plugin.h"
  if ! grep -q '^#define QEMU_PLUGIN_VERSION 1$' "$header_dir/qemu-plugin.h"; then
    rm -rf "$header_dir"
    cannot_be_had "the qemu source the archives hand out has no plugin header of API version 1 (QEMU 7.2's)"
  fi
  echo "count: the plugin header from Debian's qemu $version source ($header_dir/qemu-plugin.h)"
}

build_plugin() {
  mkdir -p "$out"
  fetch_header
  if [ ! -f "$plugin" ] || [ tools/qemu_count.c -nt "$plugin" ] || [ "$header_dir/qemu-plugin.h" -nt "$plugin" ]; then
    cc -std=gnu11 -O2 -shared -fPIC -Wall -Wextra -Werror -I"$header_dir" tools/qemu_count.c -o "$plugin"
  fi
}

for needed in "$device/kestrom/kestrom_count_gfx" "$device/kestrom/kestrom-cli" "$repo/build/enosys_run"; do
  [ -x "$needed" ] || { echo "count: $needed is missing: run scripts/device.sh (or scripts/device.sh build)" >&2; exit 1; }
done
scripts/deps.sh qemu-user binutils python3 >/dev/null
build_plugin
# shellcheck source=scripts/device/emulation.sh
. scripts/device/emulation.sh

counted=("$repo/scripts/device/masked.sh" python3 "$repo/tools/device_count.py" --plugin "$plugin"
  --enosys "$repo/build/enosys_run" --refused "$refused_numbers" --qemu "$(command -v "${qemu_device[0]}") ${qemu_device[*]:1}"
  --work "$out")
command=$1
shift
case "$command" in
  pixels)
    [ $# -eq 1 ] || usage
    "${counted[@]}" pixels "$device/kestrom/kestrom_count_gfx" "$(realpath -m "$1")"
    ;;
  check)
    [ $# -eq 0 ] || usage
    "${counted[@]}" check "$device/kestrom/kestrom_count_gfx"
    ;;
  tasks)
    [ $# -gt 0 ] || set -- 500 5000 20000
    "${counted[@]}" tasks "$device/kestrom/kestrom-cli" "$@"
    ;;
  profile)
    [ $# -ge 2 ] || usage
    "${counted[@]}" profile "$device/kestrom/kestrom-cli" "$@"
    ;;
  pixel-profile)
    [ $# -eq 2 ] || usage
    "${counted[@]}" pixel-profile "$device/kestrom/kestrom_count_gfx" "$@"
    ;;
  *) usage ;;
esac
