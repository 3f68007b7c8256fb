#!/usr/bin/env bash
# Installs the Debian packages a role needs, only those that are missing.
# Usage: scripts/deps.sh build|run|test|fuzz|measure|package ...
set -euo pipefail

build=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-tools-dev qt6-l10n-tools libgl-dev libxcb1-dev libxcb-shape0-dev
  libsqlite3-dev fonts-noto-cjk)
run=(xvfb xauth)
test=(libgtest-dev libbenchmark-dev xvfb xauth dbus-daemon power-profiles-daemon python3-dbusmock python3-dbus
  openbox xcompmgr x11-utils xdotool locales clang-format fonts-ipafont-gothic sqlite3 chromium faketime upower
  prometheus prometheus-node-exporter libglib2.0-bin at-spi2-core python3-pyatspi)
fuzz=(clang libclang-rt-14-dev libfuzzer-14-dev)
measure=(xvfb xauth conky-std i3status strace dbus-daemon power-profiles-daemon python3-dbusmock python3-dbus x11-utils
  libglib2.0-bin valgrind libxcb-shm0-dev openbox xcompmgr time)
package=(dpkg-dev file xvfb xauth xdotool lintian)

wanted=()
for role in "$@"; do
  case "$role" in
    build) wanted+=("${build[@]}") ;;
    run) wanted+=("${run[@]}") ;;
    test) wanted+=("${test[@]}") ;;
    fuzz) wanted+=("${fuzz[@]}") ;;
    measure) wanted+=("${measure[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    *) echo "deps.sh: unknown role $role" >&2; exit 2 ;;
  esac
done

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
