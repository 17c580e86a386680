#!/usr/bin/env bash
# Installs what is missing, builds the program in release mode and starts it (arguments go to the program).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIC_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target tarnel-fe
if [ -z "${DISPLAY:-}" ]; then
  echo "built $build/tarnel-fe; it needs a desktop session to open its window (no DISPLAY is set)" >&2
  exit 1
fi
exec "$build/tarnel-fe" "$@"
