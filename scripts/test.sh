#!/usr/bin/env bash
# Installs what is missing, checks the layout of the sources, builds with
# AddressSanitizer and UndefinedBehaviorSanitizer and warnings as errors, and
# runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test
# The layout of the C++ sources (.clang-format).
scripts/check-format.sh
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIVEX_SANITIZE=ON -DLUMIVEX_WERROR=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Every test removes the folders it made, also when it fails: any folder of
# the suite's pattern newer than the start of the run fails it.
temporary="${TMPDIR:-/tmp}"
started="$(mktemp "$temporary/lumivex-run-XXXXXX")"
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 || status=$?
left="$(find "$temporary" -maxdepth 1 -name 'lumivex-test-*' -newer "$started" | sort)"
rm -f "$started"
if [ -n "$left" ]; then
  echo "The suite left these folders in $temporary:" >&2
  while IFS= read -r folder; do
    echo "  $folder: $(ls -A "$folder" | tr '\n' ' ')" >&2
  done <<<"$left"
  status=1
fi
exit "$status"
