#!/usr/bin/env bash
# Installs what is missing, builds and starts the gadget (scripts/run-gadget.sh:
# its files in a temporary folder, removed when it ends). Without a display it
# runs on a virtual X server for a few seconds and writes a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build run
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_TESTS=OFF >/dev/null
cmake --build "$build" --target lumivex lumivex_screenshot
exec scripts/run-gadget.sh "$build/lumivex" "$build/lumivex_screenshot" \
  "${LUMIVEX_SCREENSHOT:-$PWD/build/lumivex-screenshot.png}"
