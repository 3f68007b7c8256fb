#!/usr/bin/env bash
# Starts a built gadget from a copy in a temporary folder: a copy in a
# folder it can write keeps its settings, its measurement record and its
# history (with the history's lock) beside itself, so all of them go there
# and are removed with the folder when the gadget ends, instead of piling up
# beside the build. With a display the gadget runs there until it is closed;
# without one it runs on a virtual X server for LUMIVEX_RUN_SECONDS (4)
# seconds and SCREENSHOT is written.
# Usage: scripts/run-gadget.sh BINARY SCREENSHOT_TOOL SCREENSHOT
set -euo pipefail
[ $# -eq 3 ] || { sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
binary=$1 tool=$2 shot=$3
state="$(mktemp -d "${TMPDIR:-/tmp}/lumivex-gadget-XXXXXX")"
trap 'rm -rf "$state"' EXIT
cp "$binary" "$state/lumivex"
if [ -n "${DISPLAY:-}" ]; then
  # Not exec: the folder is removed when the gadget ends.
  "$state/lumivex"
  exit
fi
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" & pid=$!
  sleep "${LUMIVEX_RUN_SECONDS:-4}"
  "$2" "$3"
  kill -TERM $pid; wait $pid' _ "$state/lumivex" "$tool" "$shot"
echo "Screenshot written to $shot"
