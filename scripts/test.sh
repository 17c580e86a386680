#!/usr/bin/env bash
# Installs what is missing; builds everything once, with AddressSanitizer and UndefinedBehaviorSanitizer and
# warnings as errors: the libraries, the programs, every test, the benchmarks (built, not run) and each public
# header compiled on its own; then runs the tests, the tests labelled one-worker a second time on one kernel thread.
# Sources compile in batches, the front end's with precompiled headers, and each test program runs as a few gtest
# shards rather than one process per test, in a shuffled order whose seed is printed.
# Prints the wall time of each phase.
set -euo pipefail
cd "$(dirname "$0")/.."
phase_start=$SECONDS
total_start=$SECONDS
phase_done() {
  echo "== $1: $((SECONDS - phase_start)) s (total $((SECONDS - total_start)) s)"
  phase_start=$SECONDS
}

bash scripts/install-deps.sh
phase_done "install"
# A compiler cache kept between runs serves a clone in any folder: paths hash relative to the clone.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# The front end's precompiled headers are cached too: ccache takes them on these terms.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# One compile job a core, but no more than the memory holds: most sanitised compiles take up to 2 GB, the front
# end's batches up to 4 GB (they go in a pool of their own when the memory cannot hold one a core), and a job the
# kernel kills for memory fails the whole build.
jobs=$(nproc)
heavy=0
mem_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
if [ "${mem_kb:-0}" -gt 0 ]; then
  mem_jobs=$((mem_kb / (2 * 1024 * 1024)))
  [ "$mem_jobs" -lt 1 ] && mem_jobs=1
  [ "$mem_jobs" -lt "$jobs" ] && jobs=$mem_jobs
  heavy=$((mem_kb / (4 * 1024 * 1024)))
  [ "$heavy" -lt 1 ] && heavy=1
  [ "$heavy" -ge "$jobs" ] && heavy=0
fi
# Tests run in up to twice as many slots as build jobs, each test program's shard taking two: no more shards run
# at once than build jobs, and the window tests, which spend most of their time waiting for the screen (up to
# 1.2 GB each), fill the slots between.
slots=$((2 * jobs))
if [ "${mem_kb:-0}" -gt 0 ]; then
  mem_slots=$((mem_kb * 5 / (6 * 1024 * 1024)))
  [ "$mem_slots" -lt "$slots" ] && slots=$mem_slots
  [ "$slots" -lt "$jobs" ] && slots=$jobs
fi
echo "== $jobs build jobs$([ "$heavy" -gt 0 ] && echo ", $heavy of them for the front end's batches"), $slots test slots"

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMBRIC_SANITIZE=ON -DOMBRIC_BENCH=ON -DOMBRIC_WERROR=ON \
  -DOMBRIC_UNITY=ON -DOMBRIC_PCH=ON -DOMBRIC_TEST_SHARDS=ON -DOMBRIC_HEADER_CHECK=ON -DOMBRIC_HEAVY_JOBS="$heavy" \
  -DOMBRIC_SHARD_SLOTS=2
cmake --build "$build" -j "$jobs"
phase_done "build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The window and renderer tests draw with Mesa's software rasterizer, which starts a thread a core: with the
# cores taken by the other tests those threads only hand frames back and forth. One thread of its own draws the
# same pixels on about 7 % less CPU.
export LP_NUM_THREADS=${LP_NUM_THREADS:-1}
# Every test program runs its tests in a shuffled order, so a test that leans on another's leftovers fails;
# OMBRIC_TEST_SEED repeats a printed order.
seed=${OMBRIC_TEST_SEED:-$((RANDOM % 99999 + 1))}
echo "== test order shuffled with seed $seed (again: OMBRIC_TEST_SEED=$seed bash scripts/test.sh, or" \
  "--gtest_shuffle --gtest_random_seed=$seed for one program)"
export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$seed
# A fresh build starts its tests longest first, from the seconds each took in a recent run
# (tests/test-costs.txt); ctest keeps its own figures from then on.
costs="$build/Testing/Temporary/CTestCostData.txt"
if [ ! -e "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/test-costs.txt "$costs"
fi
status=0
log="$build/ctest-output.log"
ctest --test-dir "$build" -j "$slots" --output-on-failure 2>&1 | tee "$log" || status=$?
# The leak checker's own tracer can crash at a program's exit after every test in it passed ("LeakSanitizer has
# encountered a fatal error"): that is the checker failing, not a test. Only then the failed entries run again,
# at most twice; a test that fails fails again. The crash follows a bogus block in the checker's record of a
# loaded library's thread-local storage ("DTLS ... Tracer caught signal 11"), and the same shuffled order brings it
# back, so the runs again leave that record out: the leaks are still checked, from every other root.
for attempt in 1 2; do
  [ "$status" -ne 0 ] && grep -q "LeakSanitizer has encountered a fatal error" "$log" || break
  echo "== the leak checker crashed at a program's exit: the failed entries again (attempt $attempt)"
  status=0
  ASAN_OPTIONS="$ASAN_OPTIONS:intercept_tls_get_addr=0" \
    ctest --test-dir "$build" --rerun-failed --output-on-failure 2>&1 | tee "$log" || status=$?
done
phase_done "tests"
exit "$status"
