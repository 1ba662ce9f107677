# Sourced by scripts/device.sh and scripts/count.sh: how a device binary
# runs on this machine. Needs $repo, the repository's root.
#   newer            the newer calls' file (scripts/device/newer-syscalls.txt)
#   refused_numbers  this machine's numbers of the host calls behind the
#                    newer calls listed "refused", comma-separated: under
#                    tools/enosys_run they answer qemu-arm ENOSYS
#   qemu_device      qemu-arm emulating the Wiz's kernel release and core
#   run_device       the whole command: the masked namespace, the ENOSYS
#                    check, qemu_device; the caller adds qemu's options and
#                    the program
# Exits with status 1 when this machine has no host call for one of them.
: "${repo:?repo must name the root of the repository}"
newer=$repo/scripts/device/newer-syscalls.txt
mapfile -t refused < <(python3 "$repo/tools/device_check.py" list "$newer" refused)
refused_numbers=$({
  echo '#include <sys/syscall.h>'
  printf 'SYS_%s\n' "${refused[@]}"
} | cc -E -P - | grep -E '^[0-9]+$' | paste -sd, -)
if [ "$(tr ',' '\n' <<<"$refused_numbers" | grep -c .)" -ne ${#refused[@]} ]; then
  echo "device: this machine has no host call for each of ${refused[*]} ($refused_numbers)" >&2
  exit 1
fi
qemu_device=(qemu-arm -r 2.6.24 -cpu arm926)
run_device=("$repo/scripts/device/masked.sh" "$repo/build/enosys_run" "$refused_numbers" "${qemu_device[@]}")
