#!/usr/bin/env bash
# Makes a root of Debian's armel packages, unpacked from Debian's own .deb
# files (they cannot be installed beside the host's packages). By default
# the ARM build's: the headers, pkg-config files and link libraries of SDL
# 1.2, SDL_image and SDL_mixer, and every shared library they need at run
# time; what the cross toolchain already has in /usr/arm-linux-gnueabi (the
# C and C++ libraries, libgcc) is left out. Given packages, exactly those,
# without their dependencies (the device build's musl C library).
#   Usage: scripts/arm-sysroot.sh DIR [PACKAGE ...]
# DIR (e.g. build-arm/sysroot) is only made when it is not complete yet; the
# .deb files are kept in DIR.debs so that an interrupted run downloads no
# file twice. Exits with 2 when the armel packages cannot be had, 1 on any
# other failure.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"

if [ $# -lt 1 ]; then
  echo "usage: $0 DIR [PACKAGE ...]" >&2
  exit 1
fi
root=$(realpath -m "$1")
shift
arch=armel
if [ -f "$root/.complete" ]; then
  echo "arm-sysroot: $root is complete ($(wc -l <"$root/.complete") packages)"
  exit 0
fi

if ! root_rights; then
  echo "arm-sysroot: no root rights to add the $arch architecture or update the package lists" >&2
  exit "$CANNOT_BE_HAD"
fi

# The development packages whose files the build needs, and the run-time
# libraries whose dependencies are followed (a development package's own
# dependencies are more development packages, not needed for linking).
# Packages given on the command line stand alone: none is followed.
dev_packages=(libsdl1.2-dev libsdl-image1.2-dev libsdl-mixer1.2-dev)
runtime_seeds=(libsdl1.2debian libsdl-image1.2 libsdl-mixer1.2)
if [ $# -gt 0 ]; then
  dev_packages=("$@")
  runtime_seeds=()
fi

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  echo "arm-sysroot: adding the $arch architecture to dpkg"
  $sudo dpkg --add-architecture "$arch" || exit "$CANNOT_BE_HAD"
fi
if ! apt-cache show "${dev_packages[0]}:$arch" >/dev/null 2>&1; then
  echo "arm-sysroot: updating the package lists for $arch"
  $sudo apt-get update -q >/dev/null || true
  if ! apt-cache show "${dev_packages[0]}:$arch" >/dev/null 2>&1; then
    echo "arm-sysroot: the package lists have no ${dev_packages[0]}:$arch" >&2
    exit "$CANNOT_BE_HAD"
  fi
fi

# The dependencies of the given packages, one a line: the first choice of
# each group of alternatives, the first provider of a virtual package.
depends_of() {
  apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances "$@" | awk '
    /^[^ ]/ { group = 0; virtual = 0; next }
    /^    / { if (virtual) print $1; virtual = 0; next }
    /^ [ |](Pre)?Depends: / {
      if (!group) { if ($2 ~ /^</) virtual = 1; else print $2 }
      group = substr($0, 2, 1) == "|"
    }'
}

# Breadth first through the run-time dependencies. Packages of another
# architecture (data shared by all, found on the host) and those the cross
# toolchain provides as <name>-armel-cross are not followed.
declare -A seen
packages=("${dev_packages[@]}" "${runtime_seeds[@]}")
level=("${runtime_seeds[@]}")
for p in "${packages[@]}"; do seen[$p]=1; done
while [ ${#level[@]} -gt 0 ]; do
  next=()
  while read -r dep; do
    case "$dep" in *":$arch") dep=${dep%":$arch"} ;; *) continue ;; esac
    [ -n "${seen[$dep]:-}" ] && continue
    seen[$dep]=1
    if dpkg-query -W -f='${Status}' "$dep-$arch-cross" 2>/dev/null | grep -q "install ok installed"; then
      continue
    fi
    next+=("$dep")
  done < <(depends_of "${level[@]/%/:$arch}" | sort -u)
  packages+=("${next[@]}")
  level=("${next[@]}")
done
echo "arm-sysroot: ${#packages[@]} packages: ${packages[*]}"

debs="$root.debs"
mkdir -p "$debs"
missing=()
for p in "${packages[@]}"; do
  compgen -G "$debs/${p}_*_$arch.deb" >/dev/null || missing+=("$p:$arch")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "arm-sysroot: downloading ${#missing[@]} packages into $debs"
  sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)
  download() { (cd "$debs" && apt-get download -q "${sandbox[@]}" "${missing[@]}"); }
  # Package lists older than the archive name files no longer there: a
  # failed download is tried once more with fresh lists.
  if ! download && ! { $sudo apt-get update -q >/dev/null && download; }; then
    echo "arm-sysroot: the $arch packages could not be downloaded" >&2
    exit "$CANNOT_BE_HAD"
  fi
fi

# Unpacked beside the final folder and moved into place once whole, so
# that a folder with the completion mark is never missing a package.
rm -rf "$root.part"
mkdir -p "$root.part"
for p in "${packages[@]}"; do
  # After a change of the package lists an older download may lie beside
  # the newer one: the highest version is taken.
  deb=$(printf '%s\n' "$debs/${p}"_*_"$arch".deb | sort -V | tail -n 1)
  dpkg-deb -x "$deb" "$root.part"
  basename "$deb" >>"$root.part/.complete"
done
rm -rf "$root"
mv "$root.part" "$root"
echo "arm-sysroot: $root made from ${#packages[@]} packages"
