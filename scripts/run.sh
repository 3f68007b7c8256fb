#!/usr/bin/env bash
# Installs what is missing, builds and starts the gadget. Without a display it
# runs on a virtual X server for a few seconds and writes a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build run
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_TESTS=OFF >/dev/null
cmake --build "$build" --target lumivex lumivex_screenshot
if [ -n "${DISPLAY:-}" ]; then
  exec "$build/lumivex"
fi
shot=${LUMIVEX_SCREENSHOT:-$PWD/build/lumivex-screenshot.png}
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" & pid=$!
  sleep "${LUMIVEX_RUN_SECONDS:-4}"
  "$2" "$3"
  kill -TERM $pid; wait $pid' _ "$build/lumivex" "$build/lumivex_screenshot" "$shot"
echo "Screenshot written to $shot"
