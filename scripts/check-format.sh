#!/usr/bin/env bash
# Checks that every tracked C++ source (*.cpp, *.h) is laid out as
# .clang-format says, and names the files that are not.
# Usage: scripts/check-format.sh          check; exit 1 when a file differs
#        scripts/check-format.sh --fix    rewrite those files in place
set -euo pipefail
cd "$(dirname "$0")/.."

fix=false
case "${1:-}" in
  "") ;;
  --fix) fix=true ;;
  *) echo "check-format.sh: usage: scripts/check-format.sh [--fix]" >&2; exit 2 ;;
esac

# The layout is that of clang-format 14 (Debian 12); other versions break
# some lines differently.
format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
if ! command -v "$format" >/dev/null; then
  echo "check-format.sh: clang-format is not installed (scripts/deps.sh test installs it)" >&2
  exit 2
fi
version=$("$format" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$version" != 14 ]; then
  echo "check-format.sh: warning: $format is version ${version:-unknown}; .clang-format is for version 14" >&2
fi

# The tracked sources; outside a git checkout, those of the source folders.
files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' file; do files+=("$file"); done < <(git ls-files -z -- '*.cpp' '*.h')
else
  while IFS= read -r -d '' file; do files+=("${file#./}"); done < <(
    find . \( -path ./build -o -path ./.git \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format.sh: no C++ sources found" >&2
  exit 2
fi

if $fix; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" "$format" -i --style=file
  echo "check-format.sh: formatted ${#files[@]} files"
  exit 0
fi

# One clang-format per file, in parallel; a file that would change (or that
# clang-format cannot read) is printed with the number of places that differ.
export format
# shellcheck disable=SC2016 # the quoted script is expanded by sh, per file
unformatted=$(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c '
  out=$("$format" --dry-run --Werror --style=file "$1" 2>&1) && exit 0
  places=$(printf "%s\n" "$out" | grep -c "code should be clang-formatted" || true)
  if [ "$places" -gt 0 ]; then
    printf "%s (%s)\n" "$1" "$places"
  else
    printf "%s (clang-format failed: %s)\n" "$1" "$(printf "%s\n" "$out" | head -n 1)"
  fi' sh | sort)

if [ -n "$unformatted" ]; then
  count=$(printf '%s\n' "$unformatted" | wc -l)
  {
    echo "check-format.sh: $count of ${#files[@]} C++ files are not laid out as .clang-format says"
    echo "(places that differ in brackets):"
    printf '%s\n' "$unformatted" | sed 's/^/  /'
    echo "See the changes with: $format --style=file FILE | diff -u FILE -"
    echo "Apply them with:      scripts/check-format.sh --fix"
  } >&2
  exit 1
fi
echo "check-format.sh: ${#files[@]} C++ files laid out as .clang-format says"
