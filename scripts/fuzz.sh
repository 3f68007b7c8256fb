#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (ASan + UBSan) in build/fuzz and
# runs each for a given time, starting from its seed corpus.
# Usage: scripts/fuzz.sh [SECONDS_PER_HARNESS] [HARNESS ...]
#   LUMIVEX_FUZZ_WORKERS  parallel fuzzing processes per harness (default 1)
#   LUMIVEX_FUZZ_RUNS     stop each after this many executions instead (-runs)
# New inputs go to build/fuzz/corpus/<name> (the seeds stay as they are);
# crashes to build/fuzz/findings/<name>; the logs to build/fuzz/run/<name>/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test fuzz
seconds=${1:-60}
shift || true
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DLUMIVEX_SANITIZE=ON -DLUMIVEX_FUZZ=ON -DLUMIVEX_BENCHMARKS=OFF >/dev/null
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  # Every corpus whose harness this tree builds (the record loader's only
  # once battery/MesureFile.h is there).
  known=$(ninja -C "$build" -t targets all)
  for dir in tests/fuzz/corpus/*/; do
    name=$(basename "$dir")
    if grep -q "^fuzz_$name:" <<<"$known"; then harnesses+=("$name"); fi
  done
fi
targets=()
for name in "${harnesses[@]}"; do targets+=("fuzz_$name"); done
cmake --build "$build" -j "${LUMIVEX_BUILD_JOBS:-6}" --target "${targets[@]}"

# Scratch files of the harnesses on a memory file system when there is one.
scratch=$(mktemp -d "${LUMIVEX_FUZZ_TMP:-/dev/shm}/lumivex-fuzz.XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
workers=${LUMIVEX_FUZZ_WORKERS:-1}
status=0
root=$PWD
for name in "${harnesses[@]}"; do
  corpus="$root/$build/corpus/$name"
  findings="$root/$build/findings/$name"
  work="$root/$build/run/$name"  # libFuzzer's job logs land in the working folder
  mkdir -p "$corpus" "$findings" "$work"
  rm -f "$work"/fuzz-*.log
  limit=(-max_total_time="$seconds")
  [ -n "${LUMIVEX_FUZZ_RUNS:-}" ] && limit=(-runs="$LUMIVEX_FUZZ_RUNS")
  parallel=()
  [ "$workers" -gt 1 ] && parallel=(-jobs="$workers" -workers="$workers")
  echo "fuzz_$name: ${limit[*]} ${parallel[*]}"
  if ! (cd "$work" && TMPDIR="$scratch" "$root/$build/tests/fuzz/fuzz_$name" "${limit[@]}" "${parallel[@]}" \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$root/tests/fuzz/corpus/$name" \
      >"$work/run.log" 2>&1); then
    echo "fuzz_$name: FAILED, see $work and $findings" >&2
    status=1
  fi
  # Executions: the final stats of each fuzzing process, summed (with jobs,
  # run.log repeats the job logs).
  logs=("$work/run.log")
  [ "$workers" -gt 1 ] && logs=("$work"/fuzz-*.log)
  awk -v n="fuzz_$name" '/stat::number_of_executed_units/ {s += $2} END {printf "%s: %d executions\n", n, s}' \
    "${logs[@]}"
done
exit $status
