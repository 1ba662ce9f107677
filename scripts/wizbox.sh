#!/usr/bin/env bash
# The whole emulated Wiz: the device build's zip (scripts/device.sh) on a
# FAT32 card, started as the firmware would on Debian's own ARM kernel in
# qemu-system-arm, and walked by keys and by GPIO masks (tools/wizbox.py
# drives it and says what it checks). Makes, under build-wizbox/:
#   busybox/, kernel/   Debian's armel busybox-static and linux-image-*-rpi,
#                       downloaded and unpacked, never installed
#                       (scripts/arm-sysroot.sh; kept while complete);
#   initrd.gz           busybox, the kernel modules the guest loads
#                       (scripts/wizbox/modules) with what they need, the
#                       first process (scripts/wizbox/init) and the firmware
#                       menu's stand-in (scripts/wizbox/gp2xmenu);
#   board.dts           the Raspberry Pi Zero's device tree, as source, which
#                       the driver completes for each run's frame buffer;
#   sd.img, nand.img    the cards: FAT32 images (made by tools/wizbox.py) of
#                       a demo card (tools/demo_card.py) with the zip
#                       unzipped at the SD card's root;
#   shots/, runs/       the screens of the PC and of each run, and each run's
#                       serial console, program output and kestrom.log.
# Exits 2 when the packages cannot be had (scripts/test.sh then reports the
# run as skipped), 1 on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
lib_nothing="no whole-system run"
# shellcheck source=scripts/lib.sh
. scripts/lib.sh

started=$SECONDS
out=$PWD/build-wizbox
zip=$PWD/build-device/kestrom-wiz.zip
# The walks' time limit, emulator included (tools/wizbox.py ends itself
# and the emulator then); each step has its own.
limit=900

if [ ! -f "$zip" ]; then
  echo "wizbox: no $zip: run scripts/device.sh first" >&2
  exit 1
fi

echo "== wizbox: installing what is missing"
scripts/deps.sh python3 xvfb xdotool imagemagick
host_packages=(qemu-system-arm mtools dosfstools device-tree-compiler kmod cpio fusefat)
scripts/deps.sh "${host_packages[@]}" || cannot_be_had "the host packages (${host_packages[*]}) cannot be installed"
[ -w /dev/fuse ] || cannot_be_had "no /dev/fuse here for the PC's FAT cards"

echo "== wizbox: the host build's kestrom and kestrom-cli (build/)"
configure_build
cmake --build build --target kestrom kestrom-cli -j"$jobs"

echo "== wizbox: Debian's armel busybox-static and Raspberry Pi kernel (build-wizbox/busybox, kernel)"
mkdir -p "$out"
# The first download also makes sure of the armel package lists, which the
# kernel's name is looked up in.
status=0
scripts/arm-sysroot.sh "$out/busybox" busybox-static || status=$?
[ "$status" -eq "$CANNOT_BE_HAD" ] && cannot_be_had "Debian's busybox-static:armel cannot be had"
[ "$status" -ne 0 ] && exit 1
if [ ! -f "$out/kernel/.complete" ]; then
  kernel_package=$(apt-cache depends linux-image-rpi:armel 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { sub(/:armel$/, "", $2); print $2; exit }')
  [ -n "$kernel_package" ] || cannot_be_had "the package lists name no linux-image-rpi:armel"
fi
status=0
scripts/arm-sysroot.sh "$out/kernel" "${kernel_package:-}" || status=$?
[ "$status" -eq "$CANNOT_BE_HAD" ] && cannot_be_had "Debian's ${kernel_package:-kernel} for armel cannot be had"
[ "$status" -ne 0 ] && exit 1
release=$(basename "$(compgen -G "$out/kernel/lib/modules/*" | head -n 1)")
echo "wizbox: kernel $release"

echo "== wizbox: the initramfs (build-wizbox/initrd.gz) and the device tree (board.dts)"
# The kernel package ships no modules.dep: made once, for the lookups below.
[ -f "$out/kernel/lib/modules/$release/modules.dep" ] || depmod -b "$out/kernel" "$release"
root=$out/initrd
rm -rf "$root"
mkdir -p "$root"/{bin,dev,etc,proc,sys,tmp,mnt/sd,mnt/nand,usr/gp2x}
cp "$out/busybox/bin/busybox" "$root/bin/"
install -m 755 scripts/wizbox/init "$root/init"
install -m 755 scripts/wizbox/gp2xmenu "$root/usr/gp2x/gp2xmenu"
# The device build's task program, for the long names on the kernel's vfat.
install -D -m 755 build-device/kestrom-cli "$root/usr/bin/kestrom-cli"
cp scripts/wizbox/modules "$root/etc/wizbox-modules"
mapfile -t modules < <(grep -v '^#' scripts/wizbox/modules)
modprobe -d "$out/kernel" -S "$release" --show-depends -a "${modules[@]}" |
  awk '$1 == "insmod" { print $2 }' | sort -u | while read -r module; do
  install -D -m 644 "$module" "$root/${module#"$out/kernel/"}"
done
cp "$out/kernel/lib/modules/$release"/modules.{order,builtin,builtin.modinfo} "$root/lib/modules/$release/"
depmod -b "$root" "$release"
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet | gzip -1) >"$out/initrd.gz"
dtc -q -I dtb -O dts -o "$out/board.dts" "$out/kernel/usr/lib/linux-image-$release/bcm2835-rpi-zero.dtb"

echo "== wizbox: the cards' contents: a demo card and the zip at its root"
# The demo card is laid out in a scratch folder outside the repository;
# tools/wizbox.py makes the FAT32 images from it (build-wizbox/sd.img,
# nand.img).
cards=$(mktemp -d /tmp/kestrom-wizbox-card.XXXXXX)
trap 'rm -rf "$cards"' EXIT
python3 tools/demo_card.py "$cards/card" >/dev/null
python3 -m zipfile -e "$zip" "$cards/card/mnt/sd"

echo "== wizbox: the walks on the PC and on the emulated Wiz (tools/wizbox.py)"
python3 tools/wizbox.py --box "$out" --source . --kestrom build/kestrom --cli build/kestrom-cli \
  --cards "$cards/card/mnt" --limit "$limit" "$@"
echo "== wizbox: all done in $((SECONDS - started)) s: screens in build-wizbox/shots/, logs in build-wizbox/runs/"
