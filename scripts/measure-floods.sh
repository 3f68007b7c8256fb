#!/bin/bash
# Measures the running gadget under floods that any local program can send,
# on private buses under Xvfb with openbox, the real power-profiles-daemon
# (fake driver), a notification daemon and a StatusNotifierWatcher:
#   1. forged PropertiesChanged of the power profile from connections that
#      do not own its name, as fast as FLOODERS processes can send them, for
#      --profile-seconds: the plan the tooltip names every second, the plan
#      balloons shown, the gadget's CPU (ms per second, schedstat) before,
#      during and from 2 s after, RssAnon before and after;
#   2. Activate, SecondaryActivate, ContextMenu and Scroll calls on the tray
#      item, as fast as FLOODERS processes can make them, for
#      --tray-seconds: RssAnon before and after, openbox's CPU from 2 s after
#      the flood, the time to read the tooltip after it;
#   3. connections to the local channel that later starts ask through
#      (connect and close, as fast as FLOODERS processes can), for
#      --socket-seconds: the connections made and refused, the CPU of the
#      gadget and of openbox before, during, from 2 s after (over 10 s) and
#      from 30 s after, RssAnon before and 35 s after.
#
# Usage: scripts/measure-floods.sh BINARY [--flooders N] [--profile-seconds S]
#                                         [--tray-seconds S] [--socket-seconds S]
#                                         [--keep]
# Dependencies: dbus, power-profiles-daemon, python3-dbusmock (Debian's
# /usr/bin/python3), xvfb, openbox.
set -euo pipefail

usage() { sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

[[ $# -ge 1 ]] || usage
binary=$(readlink -f "$1"); shift
flooders=4 profile_seconds=20 tray_seconds=5 socket_seconds=10 keep=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --flooders) flooders=$2; shift 2 ;;
    --profile-seconds) profile_seconds=$2; shift 2 ;;
    --tray-seconds) tray_seconds=$2; shift 2 ;;
    --socket-seconds) socket_seconds=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) usage ;;
  esac
done
[[ -x "$binary" ]] || { echo "not an executable: $binary" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3

work=$(mktemp -d /tmp/lumivex-floods-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [[ $keep -eq 1 ]] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# ---- buses and peers -------------------------------------------------------------
start_bus() {  # start_bus TYPE: the address goes to $work/TYPE-address
  local type=$1
  dbus-daemon --config-file="$repo/tests/support/dbus/$type.conf" --address="unix:path=$work/$type-bus" \
    --nofork --nopidfile --print-address=1 > "$work/$type-address" 2> "$work/$type-bus.log" &
  pids+=($!)
  for _ in $(seq 100); do [[ -s "$work/$type-address" ]] && break; sleep 0.05; done
}
start_bus system
start_bus session
export DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$work/system-address")
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/session-address")
wait_for() {  # wait_for COMMAND...: up to 10 s
  for _ in $(seq 100); do "$@" > /dev/null 2>&1 && return 0; sleep 0.1; done
  echo "not ready: $*" >&2; return 1
}
$python -m dbusmock --system --template polkitd > "$work/polkit.log" 2>&1 &
pids+=($!)
wait_for gdbus call --system -d org.freedesktop.PolicyKit1 -o /org/freedesktop/PolicyKit1/Authority \
  -m org.freedesktop.DBus.Mock.AllowUnknown true
mkdir -p "$work/ppd"
POWER_PROFILE_DAEMON_FAKE_DRIVER=1 UMOCKDEV_DIR="$work/ppd" /usr/libexec/power-profiles-daemon \
  > "$work/ppd.log" 2>&1 &
pids+=($!)
wait_for gdbus call --system -d net.hadess.PowerProfiles -o /net/hadess/PowerProfiles \
  -m org.freedesktop.DBus.Properties.Get net.hadess.PowerProfiles ActiveProfile
gdbus call --system -d net.hadess.PowerProfiles -o /net/hadess/PowerProfiles \
  -m org.freedesktop.DBus.Properties.Set net.hadess.PowerProfiles ActiveProfile '<"balanced">' > /dev/null
$python -m dbusmock --session --template notification_daemon > "$work/notifications.log" 2>&1 &
pids+=($!)
wait_for gdbus call --session -d org.freedesktop.Notifications -o /org/freedesktop/Notifications \
  -m org.freedesktop.DBus.Mock.ClearCalls
$python -m dbusmock --session --template "$repo/tests/support/dbus/status_notifier_watcher.py" \
  > "$work/watcher.log" 2>&1 &
pids+=($!)
wait_for gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
  -m org.freedesktop.DBus.Mock.ClearCalls

# ---- X server, window manager, the gadget ------------------------------------------
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 1
unset XDG_RUNTIME_DIR WAYLAND_DISPLAY QT_QPA_PLATFORM
openbox > "$work/openbox.log" 2>&1 &
openbox=$!; pids+=($openbox)
mkdir -p "$work/gadget"
cp "$binary" "$work/gadget/lumivex"
printf '[ZONES]\nZoneShow00=1\n' > "$work/gadget/lumivex.ini"
"$work/gadget/lumivex" > "$work/gadget.log" 2>&1 &
gadget=$!; pids+=($gadget)

item=""
for _ in $(seq 100); do
  item=$(gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Mock.GetCalls 2>/dev/null | grep -o "org.kde.StatusNotifierItem-[0-9-]*" | head -1 || true)
  [[ -n "$item" ]] && break
  sleep 0.1
done
[[ -n "$item" ]] || { echo "the gadget's tray item did not register" >&2; exit 1; }
sleep 3  # start-up is not steady state

cpu_ns() {  # sum of the time on CPU of every thread of PID, in ns
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do
    read -r ns _ < "$t" 2>/dev/null || continue
    total=$((total + ns))
  done
  echo "$total"
}
cpu_ms_per_s() {  # cpu_ms_per_s PID SECONDS: over the next SECONDS
  local a b
  a=$(cpu_ns "$1"); sleep "$2"; b=$(cpu_ns "$1")
  awk -v a="$a" -v b="$b" -v s="$2" 'BEGIN {printf "%.2f", (b - a) / 1e6 / s}'
}
rss_anon() { awk '/^RssAnon:/ {print $2}' /proc/"$1"/status; }  # kB
tooltip() {
  gdbus call --session -d "$item" -o /StatusNotifierItem -m org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierItem ToolTip 2>&1 | head -c 200
}
plan_balloons() {
  gdbus call --session -d org.freedesktop.Notifications -o /org/freedesktop/Notifications \
    -m org.freedesktop.DBus.Mock.GetCalls | { grep -o "電源プランが変更されました" || true; } | wc -l
}

# ---- 1. forged profile signals -------------------------------------------------------
cat > "$work/forge.py" <<'EOF'
import sys, time, dbus, dbus.lowlevel
bus = dbus.bus.BusConnection(sys.argv[1])
end = time.monotonic() + float(sys.argv[2])
sent = 0
while time.monotonic() < end:
    for _ in range(1000):
        m = dbus.lowlevel.SignalMessage('/net/hadess/PowerProfiles', 'org.freedesktop.DBus.Properties',
                                        'PropertiesChanged')
        m.append('net.hadess.PowerProfiles', {'ActiveProfile': dbus.String('power-saver', variant_level=1)},
                 dbus.Array([], signature='s'), signature='sa{sv}as')
        bus.send_message(m)
    sent += 1000
bus.flush()
print(sent)
EOF
echo "gadget pid $gadget, tray item $item, $flooders flooders"
echo "== forged profile signals for $profile_seconds s"
balloons0=$(plan_balloons)
rss0=$(rss_anon $gadget)
idle=$(cpu_ms_per_s $gadget 5)
for ((f = 0; f < flooders; f++)); do
  $python "$work/forge.py" "$DBUS_SYSTEM_BUS_ADDRESS" "$profile_seconds" > "$work/forge-$f.out" 2>&1 &
  pids+=($!)
done
g0=$(cpu_ns $gadget) t0=$(date +%s%N)
: > "$work/tips"
for ((s = 0; s < profile_seconds; s++)); do
  tooltip >> "$work/tips"; echo >> "$work/tips"
  sleep 1
done
wait "${pids[@]: -$flooders}" 2>/dev/null || true
g1=$(cpu_ns $gadget) t1=$(date +%s%N)
sent=$(cat "$work"/forge-*.out | awk '{n += $1} END {print n}')
during=$(awk -v a=$g0 -v b=$g1 -v t0=$t0 -v t1=$t1 'BEGIN {printf "%.2f", (b - a) / 1e6 / ((t1 - t0) / 1e9)}')
sleep 2
after=$(cpu_ms_per_s $gadget 5)
rss1=$(rss_anon $gadget)
echo "signals sent: $sent ($(awk -v n="$sent" -v s="$profile_seconds" 'BEGIN {printf "%.0f", n / s}') a second)"
echo "tooltips read during the flood (distinct):"
sort "$work/tips" | uniq -c | sed 's/^/  /'
echo "plan balloons during the flood: $(( $(plan_balloons) - balloons0 ))"
echo "gadget CPU ms/s: before $idle, during $during, from 2 s after $after"
echo "gadget RssAnon kB: before $rss0, after $rss1 (difference $((rss1 - rss0)))"

# ---- 2. calls on the tray item ---------------------------------------------------------
cat > "$work/click.py" <<'EOF'
import sys, time, dbus, dbus.lowlevel
bus = dbus.bus.BusConnection(sys.argv[1])
item, end = sys.argv[2], time.monotonic() + float(sys.argv[3])
calls = [('Activate', 'ii', (10, 20)), ('SecondaryActivate', 'ii', (10, 20)), ('ContextMenu', 'ii', (10, 20)),
         ('Scroll', 'is', (1, 'vertical'))]
sent = 0
while time.monotonic() < end:
    for name, signature, args in calls * 250:
        m = dbus.lowlevel.MethodCallMessage(item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem', name)
        m.append(*args, signature=signature)
        bus.send_message(m)
    sent += 1000
bus.flush()
print(sent)
EOF
echo "== calls on the tray item for $tray_seconds s"
rss0=$(rss_anon $gadget)
wm_idle=$(cpu_ms_per_s $openbox 3)
pids_before=${#pids[@]}
for ((f = 0; f < flooders; f++)); do
  $python "$work/click.py" "$DBUS_SESSION_BUS_ADDRESS" "$item" "$tray_seconds" > "$work/click-$f.out" 2>&1 &
  pids+=($!)
done
wait "${pids[@]:$pids_before}" 2>/dev/null || true
end=$(date +%s%N)
tip=$(tooltip)
read_ms=$(( ($(date +%s%N) - end) / 1000000 ))
sleep 2
wm_after=$(cpu_ms_per_s $openbox 3)
sleep 5
rss1=$(rss_anon $gadget)
sent=$(cat "$work"/click-*.out | awk '{n += $1} END {print n}')
echo "calls sent: $sent ($(awk -v n="$sent" -v s="$tray_seconds" 'BEGIN {printf "%.0f", n / s}') a second)"
echo "tooltip read $read_ms ms after the flood: $tip"
echo "openbox CPU ms/s: before $wm_idle, from 2 s after $wm_after"
echo "gadget RssAnon kB: before $rss0, 7 s after $rss1 (difference $((rss1 - rss0)))"

# ---- 3. connections to the local channel -------------------------------------------------
# The gadget's listener, from the kernel's table of Unix sockets (the name
# carries the user and a hash of the gadget's folders).
channel=$(awk -v prefix="@lumivex/$(id -u)/" 'index($8, prefix) == 1 {print substr($8, 2); exit}' /proc/net/unix)
cat > "$work/connect.py" <<'EOF'
import socket, sys, time
name, end = b'\0' + sys.argv[1].encode(), time.monotonic() + float(sys.argv[2])
made = refused = 0
while time.monotonic() < end:
    for _ in range(100):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.setblocking(False)
        try:
            s.connect(name)
            made += 1
        except OSError:
            refused += 1
        s.close()
print(made, refused)
EOF
if [[ -z "$channel" ]]; then
  echo "== the gadget listens on no local channel: no socket flood" >&2
else
  echo "== connections to @$channel for $socket_seconds s"
  rss0=$(rss_anon $gadget)
  idle=$(cpu_ms_per_s $gadget 3)
  wm_idle=$(cpu_ms_per_s $openbox 3)
  pids_before=${#pids[@]}
  g0=$(cpu_ns $gadget) w0=$(cpu_ns $openbox) t0=$(date +%s%N)
  for ((f = 0; f < flooders; f++)); do
    $python "$work/connect.py" "$channel" "$socket_seconds" > "$work/connect-$f.out" 2>&1 &
    pids+=($!)
  done
  wait "${pids[@]:$pids_before}" 2>/dev/null || true
  g1=$(cpu_ns $gadget) w1=$(cpu_ns $openbox) t1=$(date +%s%N)
  during() { awk -v a="$1" -v b="$2" -v t0="$t0" -v t1="$t1" 'BEGIN {printf "%.2f", (b - a) / 1e6 / ((t1 - t0) / 1e9)}'; }
  over10() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b - a) / 1e6 / 10}'; }
  sleep 2
  g2=$(cpu_ns $gadget) w2=$(cpu_ns $openbox)
  sleep 10
  g3=$(cpu_ns $gadget) w3=$(cpu_ns $openbox)
  sleep 18
  late=$(cpu_ms_per_s $gadget 5)
  wm_late=$(cpu_ms_per_s $openbox 5)
  rss1=$(rss_anon $gadget)
  read -r made refused <<<"$(cat "$work"/connect-*.out | awk '{m += $1; r += $2} END {print m + 0, r + 0}')"
  echo "connections made: $made ($(awk -v n="$made" -v s="$socket_seconds" 'BEGIN {printf "%.0f", n / s}') a second), refused: $refused"
  echo "gadget CPU ms/s: before $idle, during $(during "$g0" "$g1"), 2-12 s after $(over10 "$g2" "$g3"), 30-35 s after $late"
  echo "openbox CPU ms/s: before $wm_idle, during $(during "$w0" "$w1"), 2-12 s after $(over10 "$w2" "$w3"), 30-35 s after $wm_late"
  echo "gadget RssAnon kB: before $rss0, 35 s after $rss1 (difference $((rss1 - rss0)))"
fi
kill -0 $gadget 2>/dev/null && echo "the gadget still runs" || echo "the gadget has ended" >&2
