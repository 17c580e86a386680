#!/usr/bin/env bash
# Installs what is missing, builds everything in release mode (benchmarks included) and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIC_BENCH=ON
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/ombric" ]; then exec "$build/ombric" "$@"; fi
echo "built the libraries and benchmarks in $build (the application is not part of this build yet)"
