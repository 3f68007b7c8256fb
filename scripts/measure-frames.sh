#!/bin/bash
# Measures one frame of the panel through Qt's repaint path against the same
# frame sent to the X server directly, with lumivex_frame_path under Xvfb:
#   qt          the gauge invalidated, Qt paints it and flushes its backing
#               store (as the gadget does)
#   direct      the gauge drawn into one kept image, its rectangle sent with
#               xcb_put_image to a plain X window, no Qt window
#   direct-shm  the same from a MIT-SHM segment (xcb_shm_put_image)
# First it checks once that the three leave the same pixels in the window
# (each reads its window back with xcb_get_image and writes a PNG; the files
# must be equal). Then, for several rounds, the modes in turn (every other
# round the other way round), FRAMES frames each after a warm-up; the tool
# stops itself just before the first measured frame and at the tick after
# the last, so the counters are read while it stands still. Per frame:
#   - CPU µs of the client (every thread, /proc/PID/task/*/schedstat), of
#     the X server, and with --compositor of xcompmgr and openbox;
#   - wake-ups (voluntary and involuntary context switches) of the client
#     and of the server;
# medians of the rounds; then, with --callgrind, instructions per frame of
# the client (callgrind, only the measured frames: the tool starts and stops
# the instrumentation) and of the X server (a second Xvfb under callgrind,
# its counts zeroed and dumped at the tool's pauses); last what the direct
# path would save a second at the gadget's rate of a frame a second.
#
# Usage: scripts/measure-frames.sh [TOOL] [--frames N] [--warmup N] [--rounds N]
#            [--interval-ms MS] [--compositor] [--callgrind] [--keep]
#   TOOL           the lumivex_frame_path executable (default
#                  build/rel/lumivex_frame_path; a Release build for figures)
#   --frames       frames measured in each run (30)
#   --warmup       frames before them (5)
#   --rounds       runs of each mode (5)
#   --interval-ms  time between frames (1000, the gadget's tick; shorter
#                  makes the run shorter, at a rate the gadget never has)
#   --compositor   run openbox and xcompmgr on the display: the panel is then
#                  an ARGB window and the compositor's CPU counts too
#   --callgrind    add the instruction counts (valgrind; slow to start)
# Dependencies: scripts/deps.sh build measure.
set -euo pipefail

usage() { sed -n '2,37p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

repo=$(cd "$(dirname "$0")/.." && pwd)
tool=$repo/build/rel/lumivex_frame_path
frames=30 warmup=5 rounds=5 interval=1000 compositor=0 callgrind=0 keep=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --frames) frames=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --interval-ms) interval=$2; shift 2 ;;
    --compositor) compositor=1; shift ;;
    --callgrind) callgrind=1; shift ;;
    --keep) keep=1; shift ;;
    -*) usage ;;
    *) tool=$(readlink -f "$1"); shift ;;
  esac
done
[[ -x "$tool" ]] || { echo "not an executable: $tool (build the target lumivex_frame_path)" >&2; exit 2; }
((frames >= 1 && rounds >= 1 && interval >= 1)) || usage
needed=(Xvfb xdpyinfo)
((compositor)) && needed+=(openbox xcompmgr)
((callgrind)) && needed+=(valgrind callgrind_control)
for program in "${needed[@]}"; do
  command -v "$program" > /dev/null || { echo "missing $program (scripts/deps.sh measure)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/lumivex-frames-XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -CONT "${pids[i]}" 2>/dev/null || true
    kill "${pids[i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  [[ $keep -eq 1 ]] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/measure-counters.sh"
wait_stopped() {  # wait_stopped PID SECONDS: until the process stands still (state T)
  local state deadline=$((SECONDS + $2))
  while ((SECONDS <= deadline)); do
    state=$(sed 's/.*) //' /proc/"$1"/stat 2>/dev/null | cut -d' ' -f1) || return 1
    [[ -z $state || $state == Z ]] && return 1
    [[ $state == T ]] && return 0
    sleep 0.005
  done
  return 1
}
mode_args() {  # the tool's arguments of a mode
  case "$1" in
    qt) echo --qt ;;
    direct) echo --direct ;;
    direct-shm) echo --direct --shm ;;
  esac
}

unset XDG_RUNTIME_DIR WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$work/runtime"

start_display
export DISPLAY=:$number
others=()
if ((compositor)); then
  openbox > "$work/openbox.log" 2>&1 &
  others+=($!)
  pids+=($!)
  sleep 1
  xcompmgr > "$work/xcompmgr.log" 2>&1 &
  others+=($!)
  pids+=($!)
  sleep 1
fi
modes=(qt direct direct-shm)

# ---- the same pixels --------------------------------------------------------
for mode in "${modes[@]}"; do
  # shellcheck disable=SC2046
  "$tool" $(mode_args "$mode") --frames 3 --warmup 1 --interval-ms 50 --grab "$work/$mode.png" \
    2> "$work/$mode-grab.log" || { echo "$mode: the tool failed (see $work/$mode-grab.log)" >&2; keep=1; exit 1; }
done
for mode in direct direct-shm; do
  cmp -s "$work/qt.png" "$work/$mode.png" || { echo "$mode leaves other pixels than qt ($work)" >&2; keep=1; exit 1; }
done
echo "same pixels in the window after the same frames: qt, direct, direct-shm ($(stat -c %s "$work/qt.png") bytes of PNG)"

# ---- CPU and wake-ups per frame ---------------------------------------------
run() {  # run MODE: one measured run, a line of per-frame figures to $work/MODE.runs
  local mode=$1 client c0 x0 s0 w0 o0=0 c1 x1 s1 w1 o1=0 other
  # shellcheck disable=SC2046
  "$tool" $(mode_args "$mode") --frames "$frames" --warmup "$warmup" --interval-ms "$interval" --pause \
    2> "$work/$mode-run.log" &
  client=$!
  pids+=($!)
  wait_stopped $client $((30 + warmup * interval / 1000)) || { echo "$mode did not reach its first frame" >&2; exit 1; }
  c0=$(cpu_ns $client) x0=$(switches $client) s0=$(cpu_ns $server) w0=$(switches $server)
  for other in "${others[@]}"; do o0=$((o0 + $(cpu_ns "$other"))); done
  kill -CONT $client
  sleep 0.1  # the state is T until the continue is through
  wait_stopped $client $((30 + frames * interval / 1000)) || { echo "$mode did not end its frames" >&2; exit 1; }
  c1=$(cpu_ns $client) x1=$(switches $client) s1=$(cpu_ns $server) w1=$(switches $server)
  for other in "${others[@]}"; do o1=$((o1 + $(cpu_ns "$other"))); done
  kill -CONT $client
  wait $client || { echo "$mode ended with an error (see $work/$mode-run.log)" >&2; exit 1; }
  awk -v n="$frames" -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v o=$((o1 - o0)) -v x=$((x1 - x0)) \
    -v w=$((w1 - w0)) 'BEGIN {printf "%.1f %.1f %.1f %.1f %.2f %.2f\n", c / n / 1e3, s / n / 1e3, o / n / 1e3,
      (c + s + o) / n / 1e3, x / n, w / n}' >> "$work/$mode.runs"
}
echo "rounds: $rounds of $frames frames a mode, $interval ms apart, after $warmup; load $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= rounds; r++)); do
  for ((i = 0; i < ${#modes[@]}; i++)); do
    run "${modes[$((r % 2 ? i : ${#modes[@]} - 1 - i))]}"
  done
done
field() { cut -d' ' -f"$2" "$work/$1.runs"; }
printf '%-11s %26s %12s %10s %10s %12s %12s\n' "per frame" "client CPU µs (range)" "server µs" "others µs" "total µs" \
  "client wake" "server wake"
for mode in "${modes[@]}"; do
  printf '%-11s %9s %16s %12s %10s %10s %12s %12s\n' "$mode" "$(field "$mode" 1 | median)" \
    "($(field "$mode" 1 | spread))" "$(field "$mode" 2 | median)" "$(field "$mode" 3 | median)" \
    "$(field "$mode" 4 | median)" "$(field "$mode" 5 | median)" "$(field "$mode" 6 | median)"
done
((compositor)) && echo "(others: openbox and xcompmgr)"
for mode in "${modes[@]}"; do echo "  $mode total µs per round: $(field "$mode" 4 | tr '\n' ' ')"; done

# ---- instructions per frame ---------------------------------------------------
declare -A client_ir server_ir
if ((callgrind)); then
  # Instrumented from the start: the counts are zeroed at the tool's first
  # pause and dumped at its second.
  start_display valgrind --tool=callgrind --callgrind-out-file="$work/server.cg" --dump-instr=no
  cg_display=$number cg_server=$server
  ((compositor)) && echo "(callgrind: the X server without openbox and xcompmgr)"
  for mode in "${modes[@]}"; do
    # shellcheck disable=SC2046
    DISPLAY=:$cg_display valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/$mode.cg" \
      "$tool" $(mode_args "$mode") --frames "$frames" --warmup "$warmup" --interval-ms "$interval" --pause \
      > "$work/$mode-cg.log" 2>&1 &
    client=$!
    pids+=($!)
    wait_stopped $client 120 || { echo "$mode under callgrind did not reach its first frame" >&2; exit 1; }
    callgrind_control -z $cg_server > /dev/null 2>&1
    kill -CONT $client
    sleep 0.1
    wait_stopped $client $((60 + frames * interval / 500)) || { echo "$mode under callgrind did not end" >&2; exit 1; }
    rm -f "$work/server.cg".*
    callgrind_control -d $cg_server > /dev/null 2>&1
    kill -CONT $client
    wait $client || true
    client_ir[$mode]=$(awk -v n="$frames" '/^(summary|totals):/ {s = $2} END {printf "%.0f", s / n}' "$work/$mode.cg")
    server_ir[$mode]=$(cat "$work/server.cg".* | awk -v n="$frames" '/^(summary|totals):/ {s = $2} END {printf "%.0f", s / n}')
  done
  printf '%-11s %16s %16s %16s\n' "per frame" "client instr." "server instr." "total"
  for mode in "${modes[@]}"; do
    printf '%-11s %16s %16s %16s\n' "$mode" "${client_ir[$mode]}" "${server_ir[$mode]}" \
      "$((client_ir[$mode] + server_ir[$mode]))"
  done
fi

# ---- the saving at a frame a second -------------------------------------------
echo "saving a second at a frame a second, against qt:"
qt_total=$(field qt 4 | median) qt_wake=$(awk '{print $5 + $6}' "$work/qt.runs" | median)
for mode in direct direct-shm; do
  line=$(awk -v q="$qt_total" -v d="$(field "$mode" 4 | median)" -v qw="$qt_wake" \
    -v dw="$(awk '{print $5 + $6}' "$work/$mode.runs" | median)" \
    'BEGIN {printf "%.1f µs of CPU (%.0f %%), %.2f wake-ups", q - d, (q > 0 ? 100 * (q - d) / q : 0), qw - dw}')
  if ((callgrind)); then
    line+=", $((client_ir[qt] + server_ir[qt] - client_ir[$mode] - server_ir[$mode])) instructions"
  fi
  echo "  $mode: $line"
done
