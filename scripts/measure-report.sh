#!/bin/bash
# Measures the battery report of a history far larger than a gadget leaves:
# lumivex_plant_history (tools/plant_history.cpp) makes a file of SAMPLES
# samples STEP seconds apart up to now (2.6 million a minute apart by
# default, five years without pruning; --step 1 puts them all in the last
# month, within the windows the report reads), then each binary, a
# portable copy beside that file, makes the JSON and the HTML report RUNS
# times under /usr/bin/time. Prints per binary and report the median wall
# time, the median CPU time, the largest resident set (max RSS) of the
# runs and the exit status.
#
# Usage: scripts/measure-report.sh PLANT_TOOL BINARY [--against OTHER]
#                                  [--samples N] [--step S] [--runs R]
# Dependencies: time (scripts/deps.sh measure).
set -euo pipefail

usage() { sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

[[ $# -ge 2 ]] || usage
plant=$(readlink -f "$1")
binaries=("$(readlink -f "$2")")
shift 2
samples=2600000 step=60 runs=5
while [[ $# -gt 0 ]]; do
  case "$1" in
    --against) binaries+=("$(readlink -f "$2")"); shift 2 ;;
    --samples) samples=$2; shift 2 ;;
    --step) step=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) usage ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/lumivex-measure-report-XXXXXX")
trap 'rm -rf "$work"' EXIT
now=$(date +%s)
"$plant" "$work/history.sqlite" "$samples" "$now" "$step"
echo "history: $samples samples $step s apart, $(du -m "$work/history.sqlite" | cut -f1) MB"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

index=0
for binary in "${binaries[@]}"; do
  index=$((index + 1))
  copy="$work/copy$index"
  mkdir "$copy"
  cp "$binary" "$copy/lumivex"
  cp "$work/history.sqlite" "$copy/history.sqlite"
  for kind in json html; do
    args=(--battery-report --json)
    [[ $kind == html ]] && args=(--battery-report "$copy/report.html")
    : >"$copy/times"
    status=0
    for ((run = 0; run < runs; run++)); do
      LANGUAGE=en /usr/bin/time -o "$copy/time" -f '%e %U %S %M' "$copy/lumivex" "${args[@]}" >/dev/null \
        2>"$copy/err" || status=$?
      cat "$copy/time" >>"$copy/times"
    done
    wall=$(awk '{ print $1 }' "$copy/times" | median)
    cpu=$(awk '{ print $2 + $3 }' "$copy/times" | median)
    rss=$(awk '{ print $4 }' "$copy/times" | sort -n | tail -1)
    printf '%s %s: wall %s s, cpu %s s, max RSS %d MB, status %d %s\n' "$binary" "$kind" "$wall" "$cpu" \
      $((rss / 1024)) "$status" "$(head -c 200 "$copy/err" | tr '\n' ' ')"
  done
done
