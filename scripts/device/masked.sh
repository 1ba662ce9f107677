#!/usr/bin/env bash
# Runs a command (a device binary under qemu-arm) in a private mount
# namespace in which the Wiz's hardware cannot be reached: the device build
# maps /dev/mem for its timer, sends requests to /dev/fb0, reads
# /dev/input and loads the mmuhack module with /sbin/insmod, and on this
# machine each of those would reach real hardware or the running kernel.
#   Usage: scripts/device/masked.sh COMMAND [ARGUMENT ...]
# Inside the namespace /dev is a fresh tmpfs holding only null, zero, full,
# random and urandom (bound from the machine's), an empty regular file for
# mem and fb0, and an empty folder for input; /sbin/insmod and /sbin/rmmod
# are /bin/false where they exist. The command starts only when a check
# finds all of that in place, the namespace not the machine's, and no
# mmuhack.ko in the working folder; otherwise nothing runs and the exit
# status is 1. Nothing outside the namespace changes (the staging folder
# under /tmp is removed again).
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT ...]" >&2
  exit 1
fi
if [ "${KESTROM_MASKED_STAGE:-}" != inside ]; then
  # The namespace it starts in, to tell the private one from it inside.
  outer=$(readlink /proc/self/ns/mnt) || outer=""
  exec unshare --mount --propagation private \
    env KESTROM_MASKED_STAGE=inside KESTROM_MASKED_OUTER="$outer" "$0" "$@"
fi

refuse() {
  echo "masked: $1; the command does not start" >&2
  exit 1
}

# Nothing is mounted before the namespace is known to be a new one: the
# mounts below would otherwise hide the machine's own /dev. Both names must
# be known (an empty one, from a /proc that does not show it, proves
# nothing).
inner=$(readlink /proc/self/ns/mnt) || inner=""
[ -n "$inner" ] && [ -n "${KESTROM_MASKED_OUTER:-}" ] && [ "$inner" != "$KESTROM_MASKED_OUTER" ] ||
  refuse "not in a mount namespace of its own"
first=$(readlink /proc/1/ns/mnt 2>/dev/null) || first=""
[ "$inner" != "$first" ] || refuse "in the machine's own mount namespace"

# The new /dev is made aside and moved into place whole.
staging=$(mktemp -d /tmp/kestrom-dev.XXXXXX)
mount -t tmpfs -o mode=755 kestrom-dev "$staging"
for node in null zero full random urandom; do
  : >"$staging/$node"
  mount --bind "/dev/$node" "$staging/$node"
done
: >"$staging/mem"
: >"$staging/fb0"
mkdir "$staging/input"
ln -s /proc/self/fd "$staging/fd"
mount --move "$staging" /dev
rmdir "$staging"
for tool in /sbin/insmod /sbin/rmmod; do
  if [ -e "$tool" ]; then mount --bind /bin/false "$tool"; fi
done

# The check, on what the command will see.
for node in /dev/mem /dev/fb0; do
  [ -f "$node" ] && [ ! -L "$node" ] && [ ! -s "$node" ] || refuse "$node is not an empty regular file"
done
[ -d /dev/input ] && [ -z "$(ls -A /dev/input)" ] || refuse "/dev/input is not an empty folder"
for node in /dev/*; do
  case "$node" in
    /dev/null | /dev/zero | /dev/full | /dev/random | /dev/urandom | /dev/mem | /dev/fb0 | /dev/input | /dev/fd) ;;
    *) refuse "/dev holds $node" ;;
  esac
done
for tool in /sbin/insmod /sbin/rmmod; do
  [ ! -e "$tool" ] || cmp -s "$tool" /bin/false || refuse "$tool is not /bin/false"
done
[ ! -e mmuhack.ko ] || refuse "the working folder $PWD holds mmuhack.ko"

exec "$@"
