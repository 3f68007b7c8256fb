#!/bin/bash
# Measures the running gadget against conky and i3status on this machine,
# side by side in one run, under Xvfb, with a fake battery bound at
# /sys/class/power_supply (a private mount namespace; needs root) and private
# system and session buses with the real power-profiles-daemon (fake driver).
# The gadget runs as a portable copy with all zones open and its history
# recording on (the default). Each figure of the steady run is the median of
# several windows:
#   - CPU (ms of CPU per second, /proc/PID/task/*/schedstat) of the gadget,
#     conky and i3status, each collecting battery, processor and memory once
#     a second, and the gadget's ratio to each of them, window by window;
#   - wake-ups a second: voluntary and involuntary context switches of all
#     threads (/proc/PID/task/*/status);
#   - RssAnon at each window and its growth over the run;
# then, in a phase of its own so that tracing does not enter the figures
# above, system calls a second of every thread (strace -c -f); then the time
# to the first mapped window of the gadget against a bare Qt 6 window of the
# same size, started in turn, median of N. Last, whether each goal is met.
# With --callgrind, the instructions a second of the gadget(s) in steady
# state, counted by valgrind: repeatable where the CPU figures are noisy.
#
# Usage: scripts/measure-gadget.sh BINARY [--against OTHER] [--duration SECONDS]
#            [--windows N] [--strace-seconds SECONDS] [--runs N] [--callgrind SECONDS]
#            [--tools DIR] [--app-scope] [--keep]
#   BINARY      the lumivex executable to measure (a Release build for figures)
#   --against   a second lumivex executable run beside it in every phase (the
#               build before a change, say), each in a folder of its own
#   --duration  seconds of the side-by-side run (60; 3600 for the RSS check)
#   --windows   windows the run is cut into (6)
#   --strace-seconds  seconds of the system-call count (30)
#   --runs      start-up runs of each program (10)
#   --callgrind seconds of the instruction count (0: none)
#   --tools     folder with lumivex_bare_window and lumivex_first_map
#               (default: the folder of BINARY)
#   --app-scope each gadget runs in an application's cgroup scope of a
#               user's systemd instance, made under the cgroup v2 tree (and
#               removed after), so that it reads the applications' units
#               rather than the processes of /proc
# Dependencies: scripts/deps.sh measure.
set -euo pipefail

usage() { sed -n '2,35p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

[[ $# -ge 1 ]] || usage
binary=$(readlink -f "$1"); shift
duration=60 windows=6 strace_seconds=30 runs=10 callgrind=0 tools="" keep=0 against="" app_scope=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --against) against=$(readlink -f "$2"); shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --windows) windows=$2; shift 2 ;;
    --strace-seconds) strace_seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --callgrind) callgrind=$2; shift 2 ;;
    --tools) tools=$(readlink -f "$2"); shift 2 ;;
    --keep) keep=1; shift ;;
    --app-scope) app_scope=1; shift ;;
    *) usage ;;
  esac
done
for b in "$binary" ${against:+"$against"}; do
  [[ -x "$b" ]] || { echo "not an executable: $b" >&2; exit 2; }
done
((windows >= 1 && duration >= windows)) || { echo "--duration must be at least --windows" >&2; exit 2; }
tools=${tools:-$(dirname "$binary")}
for tool in lumivex_bare_window lumivex_first_map; do
  [[ -x "$tools/$tool" ]] || { echo "missing $tools/$tool (build the targets of that name)" >&2; exit 2; }
done
repo=$(cd "$(dirname "$0")/.." && pwd)

# Into a mount namespace of our own, where the fake battery can be bound.
if [[ "${LUMIVEX_MEASURE_INSIDE:-}" != 1 ]]; then
  [[ $(id -u) -eq 0 ]] || { echo "run as root (the fake battery needs a bind mount)" >&2; exit 2; }
  args=("$binary" --duration "$duration" --windows "$windows" --strace-seconds "$strace_seconds" --runs "$runs"
    --callgrind "$callgrind" --tools "$tools")
  [[ -n "$against" ]] && args+=(--against "$against")
  [[ $keep -eq 1 ]] && args+=(--keep)
  [[ $app_scope -eq 1 ]] && args+=(--app-scope)
  exec env LUMIVEX_MEASURE_INSIDE=1 unshare -m --propagation private "$0" "${args[@]}"
fi

work=$(mktemp -d /tmp/lumivex-measure-XXXXXX)
chmod 755 "$work"
pids=()
scopes=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # The cgroup folders, deepest first, once their processes ended.
  for ((i = ${#scopes[@]} - 1; i >= 0; i--)); do rmdir "${scopes[i]}" 2>/dev/null || true; done
  [[ $keep -eq 1 ]] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# ---- fake battery: a discharging energy battery and an offline adapter ----
supply() {  # supply DIR NAME=VALUE... : single files and the matching uevent
  local dir=$1; shift
  mkdir -p "$dir"
  : > "$dir/uevent"
  echo "POWER_SUPPLY_NAME=$(basename "$dir")" >> "$dir/uevent"
  for pair in "$@"; do
    local name=${pair%%=*} value=${pair#*=}
    echo "$value" > "$dir/$name"
    echo "POWER_SUPPLY_${name^^}=$value" >> "$dir/uevent"
  done
}
supply "$work/power_supply/BAT0" type=Battery present=1 status=Discharging capacity_level=Normal \
  energy_full_design=57020000 energy_full=50160000 energy_now=37620000 power_now=8514000 \
  voltage_now=11926000 voltage_min_design=11400000 capacity=75 technology=Li-ion \
  manufacturer=SANYO model_name=45N1001 serial_number=12345
supply "$work/power_supply/AC" type=Mains online=0
mount --bind "$work/power_supply" /sys/class/power_supply

# ---- private buses, polkit stand-in, power-profiles-daemon ----------------
start_bus() {  # start_bus TYPE: the address goes to $work/TYPE-address
  local type=$1
  dbus-daemon --config-file="$repo/tests/support/dbus/$type.conf" --address="unix:path=$work/$type-bus" \
    --nofork --nopidfile --print-address=1 > "$work/$type-address" 2> "$work/$type-bus.log" &
  pids+=($!)  # not in a subshell, so that cleanup ends it
  for _ in $(seq 100); do [[ -s "$work/$type-address" ]] && break; sleep 0.05; done
}
start_bus system
start_bus session
export DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$work/system-address")
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/session-address")
/usr/bin/python3 -m dbusmock --system --template polkitd > "$work/polkit.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  gdbus call --system -d org.freedesktop.PolicyKit1 -o /org/freedesktop/PolicyKit1/Authority \
    -m org.freedesktop.DBus.Mock.AllowUnknown true > /dev/null 2>&1 && break
  sleep 0.1
done
mkdir -p "$work/ppd"
POWER_PROFILE_DAEMON_FAKE_DRIVER=1 UMOCKDEV_DIR="$work/ppd" /usr/libexec/power-profiles-daemon \
  > "$work/ppd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  gdbus call --system -d net.hadess.PowerProfiles -o /net/hadess/PowerProfiles \
    -m org.freedesktop.DBus.Properties.Get net.hadess.PowerProfiles ActiveProfile > /dev/null 2>&1 && break
  sleep 0.1
done

source "$(dirname "$0")/measure-counters.sh"

# ---- X server --------------------------------------------------------------
start_display
export DISPLAY=:$number
unset XDG_RUNTIME_DIR WAYLAND_DISPLAY QT_QPA_PLATFORM

# ---- the gadgets with all zones open, conky and i3status --------------------
programs=(gadget)
[[ -n "$against" ]] && programs+=(against)
programs+=(conky i3status)
declare -A pid
for name in gadget against; do
  [[ $name == against && -z "$against" ]] && continue
  mkdir -p "$work/$name"
  if [[ $name == gadget ]]; then cp "$binary" "$work/$name/lumivex"; else cp "$against" "$work/$name/lumivex"; fi
  printf '[ZONES]\nZoneShow00=1\nZoneShow01=1\nZoneShow02=1\nZoneShow03=1\nZoneShow04=1\n' > "$work/$name/lumivex.ini"
done
cat > "$work/conky.conf" <<'EOF'
conky.config = { out_to_console = true, out_to_x = false, background = false, update_interval = 1 }
conky.text = [[${battery_percent BAT0}% ${cpu}% ${memperc}%]]
EOF
cat > "$work/i3status.conf" <<'EOF'
general { output_format = "none" colors = false interval = 1 }
order += "battery 0"
order += "cpu_usage"
order += "memory"
battery 0 { format = "%percentage" path = "/sys/class/power_supply/BAT%d/uevent" }
cpu_usage { format = "%usage" }
memory { format = "%percentage_used" }
EOF

rss_anon() { awk '/^RssAnon:/ {print $2}' /proc/"$1"/status; }  # kB

# With --app-scope: an app.slice of root's systemd instance under a folder
# of our own in the cgroup v2 tree, and a scope in it for each gadget.
slice=""
if [[ $app_scope -eq 1 ]]; then
  mount_point=$(awk '$0 ~ / - cgroup2 / {print $5; exit}' /proc/self/mountinfo)
  [[ -n "$mount_point" ]] || { echo "no cgroup v2 tree for --app-scope" >&2; exit 2; }
  slice="$mount_point/lumivex-measure-$$"
  for part in "" /user.slice /user-0.slice /user@0.service /app.slice; do
    slice="$slice$part"
    mkdir "$slice"
    scopes+=("$slice")
  done
fi
start_gadget() {  # start_gadget NAME: in its scope with --app-scope
  local name=$1
  if [[ -n "$slice" ]]; then
    mkdir "$slice/app-lumivex-$name-1.scope"
    scopes+=("$slice/app-lumivex-$name-1.scope")
    sh -c 'echo $$ > "$1/cgroup.procs" && exec "$2"' sh "$slice/app-lumivex-$name-1.scope" "$work/$name/lumivex" \
      > "$work/$name.log" 2>&1 &
  else
    "$work/$name/lumivex" > "$work/$name.log" 2>&1 &
  fi
}
for name in gadget against; do
  [[ $name == against && -z "$against" ]] && continue
  start_gadget "$name"
  pid[$name]=$!
  pids+=($!)
done
conky -c "$work/conky.conf" > "$work/conky.out" 2> "$work/conky.log" &
pid[conky]=$!
pids+=($!)
i3status -c "$work/i3status.conf" > "$work/i3status.out" 2> "$work/i3status.log" &
pid[i3status]=$!
pids+=($!)
sleep 5  # start-up is not steady state

window=$((duration / windows))
echo "steady run: $windows windows of $window s; gadget $binary${against:+, against $against}"
declare -A cpu0 ctx0
mark() {  # the start of a window
  for name in "${programs[@]}"; do
    cpu0[$name]=$(cpu_ns ${pid[$name]}) ctx0[$name]=$(switches ${pid[$name]})
  done
  t0=$(date +%s%N)
}
mark
for name in "${programs[@]}"; do rss_anon ${pid[$name]} > "$work/$name.rss"; done
for ((w = 1; w <= windows; w++)); do
  for ((s = 0; s < window; s++)); do
    sleep 1
    for name in "${programs[@]}"; do
      kill -0 ${pid[$name]} 2>/dev/null || { echo "$name ended during the run" >&2; exit 1; }
    done
  done
  t1=$(date +%s%N)
  for name in "${programs[@]}"; do
    c=$(cpu_ns ${pid[$name]}) x=$(switches ${pid[$name]})
    awk -v a=${cpu0[$name]} -v b=$c -v t0=$t0 -v t1=$t1 'BEGIN {printf "%.4f\n", (b - a) / 1e6 / ((t1 - t0) / 1e9)}' \
      >> "$work/$name.cpu"
    awk -v a=${ctx0[$name]} -v b=$x -v t0=$t0 -v t1=$t1 'BEGIN {printf "%.3f\n", (b - a) / ((t1 - t0) / 1e9)}' \
      >> "$work/$name.wake"
    rss_anon ${pid[$name]} >> "$work/$name.rss"
  done
  mark
done
printf '%-9s %24s %10s %26s\n' "" "CPU ms/s median (range)" "wake-ups/s" "RssAnon kB first last max"
for name in "${programs[@]}"; do
  printf '%-9s %8s %15s %10s %8s %8s %8s\n' "$name" "$(median < "$work/$name.cpu")" \
    "($(spread < "$work/$name.cpu"))" "$(median < "$work/$name.wake")" "$(head -1 "$work/$name.rss")" \
    "$(tail -1 "$work/$name.rss")" "$(sort -n "$work/$name.rss" | tail -1)"
done
echo "CPU per window (ms/s):"
for name in "${programs[@]}"; do echo "  $name: $(tr '\n' ' ' < "$work/$name.cpu")"; done
others=(conky i3status)
[[ -n "$against" ]] && others=(against "${others[@]}")
for other in "${others[@]}"; do
  paste "$work/gadget.cpu" "$work/$other.cpu" | awk '{printf "%.3f\n", ($2 > 0 ? $1 / $2 : 0)}' > "$work/ratio-$other"
  echo "gadget / $other CPU, median of the windows' ratios: $(median < "$work/ratio-$other") ($(spread < "$work/ratio-$other"))"
done
echo "last lines: conky '$(tail -1 "$work/conky.out")', i3status '$(tail -1 "$work/i3status.out")'"
echo "history: $(ls -s --block-size=K "$work/gadget/history.sqlite" 2>/dev/null || echo 'no history.sqlite')"
if command -v sqlite3 > /dev/null && [[ -f "$work/gadget/history.sqlite" ]]; then
  echo "energy per application: $(sqlite3 -readonly "$work/gadget/history.sqlite" \
    "SELECT COUNT(*) || ' rows, ' || COUNT(DISTINCT name) || ' lines, ' || COALESCE(SUM(energy_uwh) / 1000, 0) || ' mWh'
     FROM app_energy" 2>/dev/null || echo 'no rows')"
fi

# ---- system calls, a phase of its own ---------------------------------------
echo "system calls over $strace_seconds s (strace -c -f, every thread):"
tracers=()
for name in "${programs[@]}"; do
  strace -c -f -q -p ${pid[$name]} -o "$work/$name.strace" &
  tracers+=($!)
done
sleep "$strace_seconds"
kill -INT "${tracers[@]}" 2>/dev/null || true
wait "${tracers[@]}" 2>/dev/null || true
declare -A calls
for name in "${programs[@]}"; do
  total=$(awk '$NF == "total" {print $4}' "$work/$name.strace")
  calls[$name]=$(awk -v n="${total:-0}" -v s="$strace_seconds" 'BEGIN {printf "%.1f", n / s}')
  top=$(awk '$1 ~ /^[0-9.]+$/ && $NF != "total" {print $4, $NF}' "$work/$name.strace" | sort -rn | head -6 |
    awk '{printf "%s %s, ", $2, $1}')
  printf '  %-9s %6s/s  (%s)\n' "$name" "${calls[$name]}" "${top%, }"
done

for name in "${programs[@]}"; do kill ${pid[$name]} 2>/dev/null || true; done
for name in "${programs[@]}"; do wait ${pid[$name]} 2>/dev/null || true; done

# ---- first mapped window -----------------------------------------------------
maps=(gadget)
[[ -n "$against" ]] && maps+=(against)
for name in "${maps[@]}" bare; do : > "$work/map-$name"; done
# In turn, and every other round the other way round (the first of a round
# meets colder caches).
order=("${maps[@]}" bare)
for ((r = 1; r <= runs; r++)); do
  for ((i = 0; i < ${#order[@]}; i++)); do
    name=${order[$((r % 2 ? i : ${#order[@]} - 1 - i))]}
    program="$work/$name/lumivex"
    [[ $name == bare ]] && program="$tools/lumivex_bare_window"
    "$tools/lumivex_first_map" "$program" >> "$work/map-$name" || echo "$name run $r: no window" >&2
  done
done
mb=$(median < "$work/map-bare")
echo "first mapped window, median of $runs (ms): bare Qt window $mb"
for name in "${maps[@]}"; do
  m=$(median < "$work/map-$name")
  echo "  $name $m, ratio $(awk -v a="$m" -v b="$mb" 'BEGIN {printf "%.2f", a / b}'): $(tr '\n' ' ' < "$work/map-$name")"
done
echo "  bare: $(tr '\n' ' ' < "$work/map-bare")"
map_ratio=$(awk -v a="$(median < "$work/map-gadget")" -v b="$mb" 'BEGIN {printf "%.2f", a / b}')

# ---- instructions a second, under valgrind -----------------------------------
if ((callgrind > 0)); then
  echo "instructions in steady state over $callgrind s (callgrind, every thread):"
  declare -A traced
  for name in "${maps[@]}"; do
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/$name.cg" \
      "$work/$name/lumivex" > "$work/$name-cg.log" 2>&1 &
    traced[$name]=$!
    pids+=($!)
  done
  sleep 20  # start-up under valgrind is slow
  for name in "${maps[@]}"; do callgrind_control -i on ${traced[$name]} > /dev/null 2>&1; done
  sleep "$callgrind"
  for name in "${maps[@]}"; do callgrind_control -i off ${traced[$name]} > /dev/null 2>&1; done
  for name in "${maps[@]}"; do kill ${traced[$name]} 2>/dev/null || true; done
  for name in "${maps[@]}"; do wait ${traced[$name]} 2>/dev/null || true; done
  for name in "${maps[@]}"; do
    ir=$(cat "$work/$name".cg* 2>/dev/null | awk '/^(summary|totals):/ {n += $2} END {print n + 0}')
    printf '  %-9s %10.0f instructions/s\n' "$name" "$(awk -v n="$ir" -v s="$callgrind" 'BEGIN {print n / s}')"
  done
fi

# ---- the goals ---------------------------------------------------------------
verdict() {  # verdict TEXT VALUE LIMIT: met when VALUE <= LIMIT
  local met
  met=$(awk -v v="$2" -v l="$3" 'BEGIN {print (v <= l) ? "met" : "NOT met"}')
  printf '  %-42s %8s <= %-5s %s\n' "$1" "$2" "$3" "$met"
}
rss_last=$(tail -1 "$work/gadget.rss")
rss_growth=$(($(tail -1 "$work/gadget.rss") - $(sed -n 2p "$work/gadget.rss")))
echo "goals ($binary, history recording on):"
verdict "CPU / conky's (median of windows)" "$(median < "$work/ratio-conky")" 0.6
verdict "CPU / i3status's (median of windows)" "$(median < "$work/ratio-i3status")" 1.1
verdict "wake-ups a second (median of windows)" "$(median < "$work/gadget.wake")" 1.2
verdict "system calls a second" "${calls[gadget]}" 25
verdict "RssAnon MiB at the end" "$(awk -v k="$rss_last" 'BEGIN {printf "%.2f", k / 1024}')" 5
verdict "RssAnon growth after the first window (kB)" "$rss_growth" 128
verdict "first map / bare Qt window" "$map_ratio" 1.3
