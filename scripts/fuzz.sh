#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang++ (AddressSanitizer and
# UBSan, in build-fuzz/) and runs them all at once, each for the given
# number of seconds (default 5), starting from the seed corpus in
# fuzz/corpus/<target>/. New inputs go to build-fuzz/corpus/<target>/, so
# the committed seeds stay as they are; a finding is saved as
# build-fuzz/findings/<target>/crash-* (or leak-, timeout-, oom-) and makes
# the script fail. Exits 0 with a message when clang++ or libFuzzer is
# missing. Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh

seconds=${1:-5}
build=build-fuzz
# Target and longest input: the line reader gets room for huge lines.
targets=(readline:200000 extractarg:4096 conf:16384 rle:16384 font:4096 journal:16384)

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! command -v clang++ >/dev/null 2>&1 ||
   ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "== fuzzing skipped: clang++ with libFuzzer not found (Debian: clang and libclang-rt-14-dev)"
  exit 0
fi

echo "== building the fuzz targets ($build/)"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DKESTROM_FUZZ=ON -DKESTROM_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
names=()
for entry in "${targets[@]}"; do names+=("fuzz_${entry%%:*}"); done
cmake --build "$build" -j"$jobs" --target "${names[@]}"

echo "== fuzzing each target for ${seconds}s"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
pids=()
for entry in "${targets[@]}"; do
  name=${entry%%:*}
  mkdir -p "$build/corpus/$name" "$build/findings/$name" "$build/logs"
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="${entry##*:}" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$name/" \
    "$build/corpus/$name" "fuzz/corpus/$name" >"$build/logs/$name.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  name=${targets[$i]%%:*}
  log="$build/logs/$name.log"
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cover=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
    echo "fuzz_$name: ${runs:-?} runs in ${seconds}s, ${cover:-cov: ?}, no finding"
  else
    echo "fuzz_$name: FINDING, see $log and $build/findings/$name/" >&2
    grep -m1 -E 'ERROR|SUMMARY|check failed|runtime error' "$log" >&2 || true
    failed=1
  fi
done
exit $failed
