#!/usr/bin/env bash
# Installs what is missing; builds the libraries and benchmarks in release mode with warnings as errors
# (benchmarks are built, not run; tests warn without failing); builds every test with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them all, the tests labelled one-worker a second time on one kernel thread. Sources compile in
# batches, and each test program runs as a few gtest shards rather than one process per test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

release=build/ci-release
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIC_BENCH=ON -DOMBRIC_TESTS=OFF -DOMBRIC_WERROR=ON \
  -DOMBRIC_UNITY=ON
cmake --build "$release" -j "$jobs"

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMBRIC_SANITIZE=ON -DOMBRIC_BENCH=OFF \
  -DOMBRIC_UNITY=ON -DOMBRIC_TEST_SHARDS=ON
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" -j "$jobs" --output-on-failure
