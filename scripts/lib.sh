# The scripts' shared helpers, sourced by every script in this folder after
# it has changed to the repository's root:
#   jobs                    the build's and ctest's job count: KESTROM_JOBS,
#                           else every processor
#   root_rights             sets sudo to "" (root) or "sudo"; returns 1 when
#                           neither is there
#   CANNOT_BE_HAD           the exit status of a script whose packages or
#                           tools cannot be had here (2): scripts/test.sh
#                           then reports that part as skipped
#   cannot_be_had WHY       says "<script>: WHY; <what is not done>." and
#                           exits with CANNOT_BE_HAD (the script sets
#                           lib_script and lib_nothing first)
#   configure_build [FLAG]  configures build/, the build every script shares,
#                           always with the same flags (the tests on, the
#                           house's build type, warnings as errors on CI), so
#                           that one script's configuration never makes
#                           another's build start over
# shellcheck shell=bash

# shellcheck disable=SC2034 # read by the scripts that source this file
{
  jobs=${KESTROM_JOBS:-$(nproc 2>/dev/null || echo 2)}
  CANNOT_BE_HAD=2
}
lib_script=${lib_script:-$(basename "$0" .sh)}
lib_nothing=${lib_nothing:-nothing done}

root_rights() {
  # shellcheck disable=SC2034 # read by the caller
  sudo=""
  [ "$(id -u)" -eq 0 ] && return 0
  command -v sudo >/dev/null 2>&1 || return 1
  # shellcheck disable=SC2034 # read by the caller
  sudo="sudo"
}

cannot_be_had() {
  echo "$lib_script: $1; $lib_nothing." >&2
  exit "$CANNOT_BE_HAD"
}

# shellcheck disable=SC2120 # the flags are optional
configure_build() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S . -B build -DKESTROM_TESTS=ON -DZEL_WERROR=$werror -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "$@" >/dev/null
}
