# The counters the measuring scripts read of a process, the medians they
# print, and the X server they run on; sourced by scripts/measure-*.sh,
# which set $work (their folder) and pids (what their cleanup stops).

cpu_ns() {  # sum of the time on CPU of every thread of PID, in ns
  local total=0 t ns
  for t in /proc/"$1"/task/*/schedstat; do
    read -r ns _ < "$t" 2>/dev/null || continue
    total=$((total + ns))
  done
  echo "$total"
}
switches() {  # voluntary and involuntary context switches of every thread of PID
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches:/ {n += $2} END {print n + 0}'
}
median() {
  sort -g | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
spread() { sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%s-%s", lo, hi}'; }

start_display() {  # start_display [WRAPPER...]: an Xvfb on a free display, its number in $number, pid in $server
  # The server picks a display no other server holds and writes its number.
  local numberfile
  numberfile=$(mktemp "$work/display-XXXXXX")
  "$@" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$numberfile" > "$work/xvfb-$$-$RANDOM.log" 2>&1 &
  server=$!
  pids+=($!)
  for _ in $(seq 600); do
    number=$(head -1 "$numberfile")
    [[ -n $number ]] && DISPLAY=":$number" xdpyinfo > /dev/null 2>&1 && return 0
    kill -0 $server 2>/dev/null || break
    sleep 0.05
  done
  echo "no X server started" >&2
  exit 1
}
