#!/usr/bin/env bash
# Crash safety: starts a real monitor window (tests/soak/kill_driver.cpp, a
# private copy in a temporary folder, on a virtual X server) that toggles
# zones and presses START/STOP/RESET as fast as it can, and kills it with
# SIGKILL at a random moment, KILLS times (default 1000). After each kill the
# settings file and the measurement record must parse and hold either the
# content before the command in flight or the content after it; after the
# next start no temporary file of a write may be left.
# Then it kills the battery history's writer as often (HISTORY_KILLS, default
# KILLS / 4) while it commits batch after batch: after each kill the file
# must pass SQLite's integrity check and hold every batch reported committed.
# Usage: scripts/kill-test.sh [KILLS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test run
kills=${1:-1000}
build=build/kill
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "${LUMIVEX_BUILD_JOBS:-6}" --target lumivex_kill_driver

work=$(mktemp -d "${LUMIVEX_KILL_TMP:-/var/tmp}/lumivex-kill.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Named like the program, so that its settings file is lumivex.ini beside it.
cp "$build/tests/soak/lumivex_kill_driver" "$work/lumivex"
supply="$work/power_supply"
mkdir -p "$supply/BAT0" "$supply/AC"
printf 'Mains\n' >"$supply/AC/type"
# Charging on mains: no rule of the tick turns on a setting by itself, so
# every change of the files comes from a command the driver logs.
printf '1\n' >"$supply/AC/online"
for kv in type=Battery present=1 status=Charging energy_full_design=57020000 energy_full=50160000 \
  energy_now=37620000 power_now=8514000 voltage_now=11926000 voltage_min_design=11400000 capacity=75 \
  manufacturer=SANYO model_name=45N1001 serial_number=12345; do
  printf '%s\n' "${kv#*=}" >"$supply/BAT0/${kv%%=*}"
done
mkdir -p "$work/home"

export HOME="$work/home" QT_QPA_PLATFORM=xcb
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/lumivex-kill DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumivex-kill
unset XDG_CONFIG_HOME XDG_STATE_HOME
xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 - "$work" "$kills" <<'PY'
import os, random, signal, subprocess, sys, time

work, kills = sys.argv[1], int(sys.argv[2])
exe = os.path.join(work, "lumivex")
ini = os.path.join(work, "lumivex.ini")
record = os.path.join(work, "BatteryMesure.dat")
journal = os.path.join(work, "journal")
MESURE = {1020, 1021, 1022}  # START, STOP, RESET

def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None

def unhex(text):
    return None if text == "-" else bytes.fromhex(text[1:])

def parse_ini(data):
    """Sections of key -> value as the gadget reads them; None when torn."""
    sections, current = {}, None
    text = data.decode("utf-8", "strict")
    for line in text.replace("\r\n", "\n").split("\n"):
        s = line.strip()
        if not s or s.startswith(";"):
            continue
        if s.startswith("["):
            if "]" not in s:
                return None
            current = sections.setdefault(s[1:s.index("]")].strip().upper(), {})
            continue
        if "=" not in s or current is None:
            return None
        k, v = s.split("=", 1)
        current.setdefault(k.strip().upper(), v.strip())
    for v in sections.get("ZONES", {}).values():
        if v not in ("0", "1"):
            return None
    return sections

def record_ok(data):
    return data is not None and len(data.replace(b"\r\n", b"\n")) == 76

def start(seed):
    out = open(journal, "wb")
    p = subprocess.Popen([exe, str(seed), os.path.join(work, "power_supply")], stdout=out,
                         stderr=subprocess.DEVNULL, cwd=work)
    out.close()
    deadline = time.time() + 30
    while time.time() < deadline:
        data = read(journal) or b""
        if data.startswith(b"S ") and b"\n" in data:
            return p
        if p.poll() is not None:
            sys.exit("kill-test: the driver ended by itself with status %d" % p.returncode)
        time.sleep(0.005)
    p.kill()
    sys.exit("kill-test: the driver did not start")

def leftovers():
    """What the last start found of earlier writes, before writing itself."""
    first = (read(journal) or b"").decode().split("\n", 1)[0].split()
    return sorted(n for n in first[3].split(",") if n != "-")

stats = dict(kills=0, in_flight=0, settings_new=0, record_changed=0, commands=0, torn=0, wrong=0, left=0,
             ini_writes=0, record_writes=0)
left_names = set()
failures = []
rng = random.Random(20261218)
pending_check = None
p = start(rng.randrange(1 << 30))
for n in range(kills):
    if pending_check:
        left = leftovers()
        left_names.update(left)
        if left:
            stats["left"] += 1
            if len(failures) < 10:
                failures.append("kill %d: after the next start still there: %s" % (pending_check, " ".join(left)))
    time.sleep(rng.uniform(0.0, 0.3))
    p.send_signal(signal.SIGKILL)
    p.wait()
    stats["kills"] += 1
    lines = (read(journal) or b"").decode().split("\n")
    complete = lines[:-1]  # the last piece has no line end: cut by the kill
    old_ini = old_record = None
    flight = None
    for line in complete:
        f = line.split()
        if f[0] in ("S", "A"):
            at = 1 if f[0] == "S" else 2
            new_ini, new_record = unhex(f[at]), unhex(f[at + 1])
            if f[0] == "A":
                stats["commands"] += 1
                stats["ini_writes"] += new_ini != old_ini
                stats["record_writes"] += new_record != old_record
            old_ini, old_record = new_ini, new_record
            flight = None
        elif f[0] == "B":
            flight = int(f[1])
    now_ini, now_record = read(ini), read(record)
    if flight is not None:
        stats["in_flight"] += 1
    problem = None
    if now_ini is not None:
        parsed = parse_ini(now_ini) if now_ini else {}
        if parsed is None:
            problem, stats["torn"] = "settings file torn", stats["torn"] + 1
        elif now_ini != old_ini:
            before = parse_ini(old_ini) if old_ini else {}
            zones_now, zones_before = parsed.get("ZONES", {}), (before or {}).get("ZONES", {})
            other_same = {k: v for k, v in parsed.items() if k != "ZONES"} == \
                         {k: v for k, v in (before or {}).items() if k != "ZONES"}
            changed = {k for k in set(zones_now) | set(zones_before) if zones_now.get(k) != zones_before.get(k)}
            if flight is None or flight in MESURE or not other_same or len(changed) > 1:
                problem, stats["wrong"] = "settings neither old nor new", stats["wrong"] + 1
            else:
                stats["settings_new"] += 1
    elif old_ini is not None:
        problem, stats["wrong"] = "settings file vanished", stats["wrong"] + 1
    if now_record != old_record:
        if flight in MESURE and (now_record is None or record_ok(now_record)):
            stats["record_changed"] += 1
        elif now_record is not None and not record_ok(now_record):
            problem, stats["torn"] = "record torn (%d bytes)" % len(now_record), stats["torn"] + 1
        else:
            problem, stats["wrong"] = "record neither old nor new", stats["wrong"] + 1
    if problem and len(failures) < 10:
        failures.append("kill %d: %s (command in flight: %s)" % (n + 1, problem, flight))
    p = start(rng.randrange(1 << 30))
    pending_check = n + 1
left = leftovers()
left_names.update(left)
if left:
    stats["left"] += 1
stats["left_files"] = len(left_names)
p.send_signal(signal.SIGKILL)
p.wait()

print("kill-test: %(kills)d kills, %(commands)d commands completed (%(ini_writes)d changed the settings, "
      "%(record_writes)d the record), %(in_flight)d kills with a command in flight" % stats)
print("kill-test: settings found new after %(settings_new)d kills, record changed by the command in flight after %(record_changed)d" % stats)
print("kill-test: torn files %(torn)d, files neither old nor new %(wrong)d, starts followed by a temporary file %(left)d (%(left_files)d files in all)" % stats)
for f in failures:
    print("  " + f)
sys.exit(1 if stats["torn"] or stats["wrong"] or stats["left"] else 0)
PY

history_kills=${HISTORY_KILLS:-$((kills / 4))}
mkdir -p "$work/history"
/usr/bin/python3 - "$work" "$history_kills" <<'PY'
import os, random, signal, sqlite3, subprocess, sys, time

work, kills = sys.argv[1], int(sys.argv[2])
exe = os.path.join(work, "lumivex")
folder = os.path.join(work, "history")
db = os.path.join(folder, "history.sqlite")
journal = os.path.join(work, "history-journal")
rng = random.Random(20261219)
committed = []  # (first, last) of every batch reported committed
failures = []
stats = dict(kills=0, batches=0, bad=0, missing=0)

def start():
    out = open(journal, "wb")
    p = subprocess.Popen([exe, "--history", folder, str(rng.randrange(1 << 30))], stdout=out,
                         stderr=subprocess.DEVNULL)
    out.close()
    deadline = time.time() + 30
    while time.time() < deadline:
        with open(journal, "rb") as f:
            if f.read().startswith(b"S ") :
                return p
        if p.poll() is not None:
            sys.exit("kill-test: the history writer ended by itself with status %d" % p.returncode)
        time.sleep(0.005)
    p.kill()
    sys.exit("kill-test: the history writer did not start")

for n in range(kills):
    p = start()
    time.sleep(rng.uniform(0.0, 0.3))
    p.send_signal(signal.SIGKILL)
    p.wait()
    stats["kills"] += 1
    with open(journal, "rb") as f:
        lines = f.read().decode().split("\n")[:-1]
    for line in lines:
        if line.startswith("C "):
            first, last = map(int, line.split()[1:])
            committed.append((first, last))
            stats["batches"] += 1
    # A copy is checked, so that the check itself recovers nothing in place.
    check = os.path.join(work, "check")
    os.makedirs(check, exist_ok=True)
    for suffix in ("", "-wal"):
        src = db + suffix
        dst = os.path.join(check, "history.sqlite" + suffix)
        if os.path.exists(dst):
            os.remove(dst)
        if os.path.exists(src):
            with open(src, "rb") as a, open(dst, "wb") as b:
                b.write(a.read())
    con = sqlite3.connect(os.path.join(check, "history.sqlite"))
    verdict = con.execute("PRAGMA integrity_check").fetchone()[0]
    present = set(t for (t,) in con.execute("SELECT t FROM sample"))
    con.close()
    if verdict != "ok":
        stats["bad"] += 1
        failures.append("kill %d: integrity check says %s" % (n + 1, verdict))
    lost = [(a, b) for (a, b) in committed if any(t not in present for t in range(a, b + 1))]
    if lost:
        stats["missing"] += 1
        failures.append("kill %d: %d committed batches missing, first %s" % (n + 1, len(lost), lost[0]))

print("kill-test: history: %(kills)d kills, %(batches)d batches committed, %(bad)d files failing the integrity "
      "check, %(missing)d kills after which committed rows were missing" % stats)
for f in failures[:10]:
    print("  " + f)
sys.exit(1 if stats["bad"] or stats["missing"] else 0)
PY
