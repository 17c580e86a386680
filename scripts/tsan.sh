#!/usr/bin/env bash
# Builds the kernel's, core's, the bridge's and the front end's tests with ThreadSanitizer and runs the tests of work
# spread over threads: the kernel's tests labelled one-worker, here at the default worker count, core's workers,
# channels, job progress and rebuild jobs, the bridge's relay socket and HTTP requests, and the front end's design
# engine and STEP check. A reported race fails the run. Not part of CI (too slow for its budget): run it before
# landing a change that touches threads. JOBS sets the build's and the run's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}
build=build/tsan
start=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMBRIC_SANITIZE=thread -DOMBRIC_BENCH=OFF \
  -DOMBRIC_UNITY=ON -DOMBRIC_WERROR=OFF
cmake --build "$build" -j "$jobs" --target cadkernel_tests ombric_core_tests ombric_bridge_tests tarnel_fe_tests
built=$(date +%s)
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
ctest --test-dir "$build" -L tsan -j "$jobs" --output-on-failure
echo "tsan: build $((built - start)) s, tests $(($(date +%s) - built)) s"
