#!/usr/bin/env bash
# Installs the Debian packages Kestrom needs that are not there yet.
# Usage: scripts/deps.sh [extra-package ...]
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"

packages=(cmake g++ make pkg-config libgtest-dev
          libsdl1.2-dev libsdl-image1.2-dev libsdl-mixer1.2-dev "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: everything needed is installed"
  exit 0
fi

echo "deps: installing ${missing[*]}"
if ! root_rights; then
  echo "deps: missing packages (${missing[*]}) and no root rights to install them." >&2
  echo "deps: run as root, or install them with: apt-get install ${missing[*]}" >&2
  exit 1
fi
if ! command -v apt-get >/dev/null 2>&1; then
  echo "deps: apt-get not found; install these packages by hand: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q || { echo "deps: apt-get update failed" >&2; exit 1; }
# Another apt-get running at the same time holds dpkg's lock: wait for it
# (up to ten minutes) instead of failing.
$sudo apt-get install -y -q -o DPkg::Lock::Timeout=600 "${missing[@]}" ||
  { echo "deps: could not install ${missing[*]}" >&2; exit 1; }
echo "deps: done"
