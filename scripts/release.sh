#!/usr/bin/env bash
# Makes a release in dist/, from the sources as they are:
#   kestrom-wiz-VERSION.zip       the card's game/ folder for the Wiz, as
#                                 scripts/device.sh lays it out (the static
#                                 program, its icon and INI file, and
#                                 game/kestrom/README.txt for the Wiz owner);
#   kestrom_VERSION-1_ARCH.deb    kestrom and kestrom-cli for a Debian PC, with
#                                 their man pages and kestrom-cli's bash
#                                 completion, made by CPack in build-release/
#                                 with Debian's build flags (dpkg-buildflags,
#                                 hardening on), its dependencies read off the
#                                 programs by dpkg-shlibdeps;
#   SHA256SUMS                    the two files' checksums.
# VERSION is tasks/version.h's. The build is a Release build of the two
# programs alone; the last commit's time, as SOURCE_DATE_EPOCH, dates the
# package's changelog and the programs' build stamp. scripts/device.sh
# reuses what it made before. tests/release/check_release.py checks the result (scripts/test.sh
# runs both). Exits with 2 when the packages the device build needs cannot
# be had (no zip, no release), 1 on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh

build=$PWD/build-release
dist=$PWD/dist

echo "== release: installing what is missing"
scripts/deps.sh dpkg-dev file

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

echo "== release: kestrom and kestrom-cli, Release, Debian's build flags (build-release/)"
# CMake reads CPPFLAGS nowhere: they join the C++ flags. -Wdate-time is left
# out: the build stamp is __DATE__ and __TIME__, which SOURCE_DATE_EPOCH
# already fixes.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
CXXFLAGS="$CXXFLAGS ${CPPFLAGS//-Wdate-time/}"
export CXXFLAGS LDFLAGS
# Afresh, so that the flags above are the cache's.
cmake --fresh -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKESTROM_DEB=ON -DZEL_WERROR=ON >/dev/null
cmake --build "$build" --target kestrom kestrom-cli -j"$jobs"
version=$(cat "$build/release/version")

echo "== release: the Debian package (CPack)"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package" >"$build/cpack.log" 2>&1) || {
  cat "$build/cpack.log" >&2
  exit 1
}
deb=$(find "$build/package" -maxdepth 1 -name "kestrom_${version}-1_*.deb")
[ -n "$deb" ] || { echo "release: CPack made no kestrom_${version}-1 package:" >&2; ls "$build/package" >&2; exit 1; }

echo "== release: the Wiz's zip (scripts/device.sh)"
device_status=0
scripts/device.sh || device_status=$?
if [ "$device_status" -ne 0 ]; then
  echo "release: the device build failed (status $device_status); no release." >&2
  exit "$device_status"
fi
zip_version=$(sed -n '1s/^Kestrom \([^ ]*\) for the GP2X Wiz$/\1/p' build-device/card/game/kestrom/README.txt)
if [ "$zip_version" != "$version" ]; then
  echo "release: the Wiz's README.txt is of version '$zip_version', the package of $version" >&2
  exit 1
fi

echo "== release: dist/"
rm -rf "$dist"
mkdir -p "$dist"
cp build-device/kestrom-wiz.zip "$dist/kestrom-wiz-$version.zip"
cp "$deb" "$dist/"
(cd "$dist" && sha256sum -- *.zip *.deb >SHA256SUMS)
ls -l "$dist" | awk 'NR > 1 { print "release:   " $5 " bytes  dist/" $NF }'
echo "== release: done (Kestrom $version)"
