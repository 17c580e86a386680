#!/usr/bin/env bash
# Accepts new golden files: moves each <stem>.actual<extension> a failing comparison wrote over its golden
# <stem><extension> and removes the <stem>.diff.png beside it. With no arguments it takes every .actual file in the
# source tree (outside build folders); with arguments, just those files. Look at the .actual and .diff pictures
# before accepting them.
set -euo pipefail
cd "$(dirname "$0")/.."

files=()
if [ "$#" -gt 0 ]; then
  files=("$@")
else
  while IFS= read -r -d '' f; do files+=("$f"); done < <(
    find . \( -path ./.git -o -path './build' -o -path './build-*' \) -prune -o -type f \
      \( -name '*.actual' -o -name '*.actual.*' \) -print0 | sort -z)
fi
if [ "${#files[@]}" -eq 0 ]; then
  echo "no new goldens"
  exit 0
fi

status=0
for actual in "${files[@]}"; do
  dir=$(dirname -- "$actual")
  name=$(basename -- "$actual")
  case "$name" in
    *.actual) golden="${name%.actual}" ;;
    *.actual.*) golden="${name%.actual.*}.${name##*.actual.}" ;;
    *) echo "not an .actual file: $actual" >&2; status=1; continue ;;
  esac
  if [ ! -f "$actual" ]; then
    echo "no such file: $actual" >&2
    status=1
    continue
  fi
  mv -f -- "$actual" "$dir/$golden"
  rm -f -- "$dir/${golden%.*}.diff.png"
  echo "accepted $dir/$golden"
done
exit "$status"
