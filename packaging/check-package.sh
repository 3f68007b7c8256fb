#!/usr/bin/env bash
# Builds the Debian package and checks it without installing it on this
# machine: its control fields and file list, then the extracted program run
# on a virtual X server with a private HOME and a read-only bin folder, as
# an installed program is. A click on the first zone tab writes a setting,
# which must land in $HOME/.config/lumivex and nowhere beside the program.
# Usage: packaging/check-package.sh [BUILD_DIR]   (default build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build run package
build=${1:-build/package}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_TESTS=OFF -DLUMIVEX_BENCHMARKS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "${LUMIVEX_BUILD_JOBS:-6}"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/lumivex_*_*.deb | head -n 1)
fail() { echo "check-package: $*" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lumivex ] || fail "package name"
[ "$(field Section)" = utils ] || fail "section"
field Depends | grep -q 'libqt6widgets6' || fail "no computed dependencies: $(field Depends)"
[ "$(field Recommends)" = "power-profiles-daemon, systemd, fonts-noto-cjk" ] || fail "recommends"
[ -n "$(field Maintainer)" ] || fail "maintainer"

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(./usr/bin/lumivex ./usr/share/applications/lumivex.desktop ./usr/share/man/man1/lumivex.1.gz
  ./usr/share/lumivex/autostart/lumivex.desktop ./usr/share/doc/lumivex/copyright ./usr/share/doc/lumivex/changelog.gz)
for size in 16 24 32 48 64 128 256; do expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/lumivex.png"); done
for path in "${expected[@]}"; do grep -qxF "$path" <<<"$listing" || fail "missing $path"; done
grep -q '^./etc/' <<<"$listing" && fail "the package must not enable anything under /etc"

# Debian's own judgement of the package: any error or warning fails.
report=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1) || fail "lintian: $report"
if grep -E '^[EW]: ' <<<"$report"; then fail "lintian found errors or warnings"; fi

root=$(mktemp -d)
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/fs"
for size in 16 24 32 48 64 128 256; do
  file "$root/fs/usr/share/icons/hicolor/${size}x${size}/apps/lumivex.png" | grep -q "$size x $size" ||
    fail "icon $size is not $size x $size"
done
desktop="$root/fs/usr/share/applications/lumivex.desktop"
for line in Type=Application Exec=lumivex Icon=lumivex Terminal=false 'Categories=System;Monitor;'; do
  grep -qxF "$line" "$desktop" || fail "desktop entry lacks $line"
done
grep -q '^Comment\[ja\]=' "$desktop" || fail "desktop entry lacks a Japanese comment"
program="$root/fs/usr/bin/lumivex"
# Read whole first: grep -q would end the pipe early under pipefail.
header=$(readelf -h "$program") dynamic=$(readelf -d "$program") segments=$(readelf -lW "$program")
imports=$(nm -D --undefined-only "$program")
grep -q 'Type: *DYN' <<<"$header" || fail "the program is not position-independent"
grep -q 'FLAGS.*BIND_NOW' <<<"$dynamic" || fail "the program is not linked with -z now"
grep -q GNU_RELRO <<<"$segments" || fail "the program has no RELRO segment"
grep -q ' __stack_chk_fail@' <<<"$imports" || fail "the program has no stack protector"
grep -q ' __[a-z_]*_chk@' <<<"$imports" || fail "the program calls no fortified functions"
doc="$root/fs/usr/share/doc/lumivex"
head -n 1 "$doc/copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^lumivex ($(field Version)) " ||
  fail "changelog does not start with this version"
"$root/fs/usr/bin/lumivex" --version | grep -q '^lumivex ' || fail "--version"

# The program as installed: its folder is not writable, not even for root.
home="$root/home"
mkdir -p "$home"
chmod 0555 "$root/fs/usr/bin"
drop=()
if [ "$(id -u)" -eq 0 ]; then drop=(setpriv --bounding-set -dac_override,-dac_read_search --); fi
env -i PATH="$root/fs/usr/bin:/usr/bin:/bin" HOME="$home" \
  DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/lumivex-check DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumivex-check \
  xvfb-run -a -s "-screen 0 1280x800x24" "${drop[@]}" bash -c '
    lumivex & pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --class lumivex | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The first zone tab: 90 pixels wide from x 124, 24 high.
    xdotool mousemove $((X + 169)) $((Y + 12)) click 1
    sleep 1
    kill -TERM $pid
    wait $pid'
ini="$home/.config/lumivex/lumivex.ini"
[ -f "$ini" ] || fail "no settings file at $ini; home holds: $(cd "$home" && find . | tr '\n' ' ')"
grep -qx 'ZoneShow00=1' "$ini" || fail "the click was not written: $(cat "$ini")"
[ "$(stat -c %a "$home/.config/lumivex")" = 700 ] || fail "settings folder is not private"
[ -z "$(ls -A "$root/fs/usr/bin" | grep -v '^lumivex$')" ] || fail "files written beside the program"
echo "check-package: $deb is sound; the program wrote $ini"
