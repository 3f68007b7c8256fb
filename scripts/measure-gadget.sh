#!/bin/bash
# Measures the running gadget against conky on this machine, side by side in
# one run, under Xvfb, with a fake battery bound at /sys/class/power_supply
# (a private mount namespace; needs root) and private system and session
# buses with the real power-profiles-daemon (fake driver):
#   - steady CPU over the run (ms of CPU per second, from
#     /proc/PID/task/*/schedstat) of the gadget with all zones open and of
#     conky collecting battery, processor and memory once a second;
#   - RssAnon of both after the run, and its trend during it;
#   - time to the first mapped window of the gadget against a bare Qt 6
#     window of the same size, started alternately, median of N.
#
# Usage: scripts/measure-gadget.sh BINARY [--duration SECONDS] [--runs N]
#                                         [--tools DIR] [--keep]
#   BINARY      the lumivex executable to measure (any build)
#   --duration  seconds of the side-by-side run (60; 3600 for the RSS check)
#   --runs      start-up runs of each program (10)
#   --tools     folder with lumivex_bare_window and lumivex_first_map
#               (default: the folder of BINARY)
# Dependencies: scripts/deps.sh measure (xvfb, conky-std), dbus,
# power-profiles-daemon, python3-dbusmock.
set -euo pipefail

usage() { sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

[[ $# -ge 1 ]] || usage
binary=$(readlink -f "$1"); shift
duration=60 runs=10 tools="" keep=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --duration) duration=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --tools) tools=$(readlink -f "$2"); shift 2 ;;
    --keep) keep=1; shift ;;
    *) usage ;;
  esac
done
[[ -x "$binary" ]] || { echo "not an executable: $binary" >&2; exit 2; }
tools=${tools:-$(dirname "$binary")}
for tool in lumivex_bare_window lumivex_first_map; do
  [[ -x "$tools/$tool" ]] || { echo "missing $tools/$tool (build the targets of that name)" >&2; exit 2; }
done
repo=$(cd "$(dirname "$0")/.." && pwd)

# Into a mount namespace of our own, where the fake battery can be bound.
if [[ "${LUMIVEX_MEASURE_INSIDE:-}" != 1 ]]; then
  [[ $(id -u) -eq 0 ]] || { echo "run as root (the fake battery needs a bind mount)" >&2; exit 2; }
  args=("$binary" --duration "$duration" --runs "$runs" --tools "$tools")
  [[ $keep -eq 1 ]] && args+=(--keep)
  exec env LUMIVEX_MEASURE_INSIDE=1 unshare -m --propagation private "$0" "${args[@]}"
fi

work=$(mktemp -d /tmp/lumivex-measure-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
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

# ---- X server --------------------------------------------------------------
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.05; done 2>/dev/null || sleep 1
unset XDG_RUNTIME_DIR WAYLAND_DISPLAY QT_QPA_PLATFORM

# ---- the gadget with all zones open, and conky ------------------------------
mkdir -p "$work/gadget"
cp "$binary" "$work/gadget/lumivex"
printf '[ZONES]\nZoneShow00=1\nZoneShow01=1\nZoneShow02=1\nZoneShow03=1\nZoneShow04=1\n' \
  > "$work/gadget/lumivex.ini"
cat > "$work/conky.conf" <<'EOF'
conky.config = { out_to_console = true, out_to_x = false, background = false, update_interval = 1 }
conky.text = [[${battery_percent BAT0}% ${cpu}% ${memperc}%]]
EOF

cpu_ns() {  # sum of the time on CPU of every thread of PID, in ns
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do
    read -r ns _ < "$t" 2>/dev/null || continue
    total=$((total + ns))
  done
  echo "$total"
}
rss_anon() { awk '/^RssAnon:/ {print $2}' /proc/"$1"/status; }  # kB

"$work/gadget/lumivex" > "$work/gadget.log" 2>&1 &
gadget=$!; pids+=($gadget)
conky -c "$work/conky.conf" > "$work/conky.out" 2> "$work/conky.log" &
conky=$!; pids+=($conky)
sleep 5  # start-up is not steady state

echo "steady run: ${duration} s, gadget $(basename "$binary") (pid $gadget) and conky (pid $conky)"
g0=$(cpu_ns $gadget) c0=$(cpu_ns $conky) t0=$(date +%s%N)
sample_every=$(( duration >= 600 ? 60 : 10 ))
printf '%8s %12s %12s\n' "t (s)" "gadget kB" "conky kB" > "$work/rss.txt"
for ((s = 1; s <= duration; s++)); do
  sleep 1
  kill -0 $gadget 2>/dev/null || { echo "the gadget ended during the run" >&2; exit 1; }
  if ((s % sample_every == 0)); then
    printf '%8d %12s %12s\n' $s "$(rss_anon $gadget)" "$(rss_anon $conky)" >> "$work/rss.txt"
  fi
done
g1=$(cpu_ns $gadget) c1=$(cpu_ns $conky) t1=$(date +%s%N)
seconds=$(awk -v a=$t0 -v b=$t1 'BEGIN {print (b - a) / 1e9}')
gadget_ms=$(awk -v a=$g0 -v b=$g1 -v s=$seconds 'BEGIN {printf "%.3f", (b - a) / 1e6 / s}')
conky_ms=$(awk -v a=$c0 -v b=$c1 -v s=$seconds 'BEGIN {printf "%.3f", (b - a) / 1e6 / s}')
printf '%-8s %10s %12s\n' "" "CPU ms/s" "RssAnon kB"
printf '%-8s %10s %12s\n' gadget "$gadget_ms" "$(rss_anon $gadget)"
printf '%-8s %10s %12s\n' conky "$conky_ms" "$(rss_anon $conky)"
echo "RssAnon during the run:"
cat "$work/rss.txt"
echo "conky's last line: $(tail -1 "$work/conky.out")"
kill $gadget $conky 2>/dev/null || true
wait $gadget $conky 2>/dev/null || true

# ---- first mapped window, started alternately -------------------------------
median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
: > "$work/map-gadget" ; : > "$work/map-bare"
for ((r = 1; r <= runs; r++)); do
  "$tools/lumivex_first_map" "$work/gadget/lumivex" >> "$work/map-gadget" || echo "gadget run $r: no window" >&2
  "$tools/lumivex_first_map" "$tools/lumivex_bare_window" >> "$work/map-bare" || echo "bare run $r: no window" >&2
done
mg=$(median < "$work/map-gadget") mb=$(median < "$work/map-bare")
echo "first mapped window, median of $runs (ms): gadget $mg, bare Qt window $mb, ratio $(awk -v a="$mg" -v b="$mb" 'BEGIN {printf "%.2f", a / b}')"
echo "  gadget: $(tr '\n' ' ' < "$work/map-gadget")"
echo "  bare:   $(tr '\n' ' ' < "$work/map-bare")"
