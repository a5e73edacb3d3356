#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the normal build (warnings as
# errors, with the Windows executables under Wine, the arm64 ones under QEMU and the web build in
# headless Chromium) and once under AddressSanitizer and UndefinedBehaviorSanitizer, with a
# minute of libFuzzer between.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each step's wall time, as a line of its own: where a slow machine spends the run.
SECONDS=0
step_start=0
took() {
  echo "test: $1 took $((SECONDS - step_start)) s (${SECONDS} s in all)"
  step_start=$SECONDS
}
bash scripts/setup.sh --test
took "installing"
jobs="$(nproc)"
# Tests at once: one per core, and at least four. Most tests wait on a display server, a browser
# or a virtual machine for most of their time, so one per core leaves a two-core machine half
# idle; the few that keep two cores busy say so (the PROCESSORS property), and count twice.
tests=$((jobs < 4 ? 4 : jobs))

# The Windows executables first: the Wine tests of the ci build run them, and its package tests
# make the Windows zip from them beside the Debian package.
cmake --preset windows -DOSTIV_WERROR=ON >/dev/null
cmake --build --preset windows -j"$jobs"
took "the Windows build"

# The arm64 programs: the ci build's arm64 tests run their snapshots through QEMU, make their
# package, check it, and install it on the virtual arm64 board.
cmake --preset linux-arm64 -DOSTIV_WERROR=ON >/dev/null
cmake --build --preset linux-arm64 -j"$jobs"
took "the arm64 build"

# The web build next: the browser tests of the ci build load its pages.
JOBS="$jobs" bash scripts/build-web.sh --checked
took "the web build"

cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs"
took "the ci build"
ctest --preset ci -j"$tests"
took "the ci tests"

# libFuzzer over the event-stream decoder, for a bounded time; inputs that break a check are
# written to build/fuzz/ and make this script fail.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"
mkdir -p build/fuzz/corpus build/fuzz/control-corpus
# The two targets at once: each runs for a set time on one core, so one after the other would
# leave a core of a two-core machine idle.
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  build/fuzz/tests/fuzz/libfuzzer/fuzz_streams -max_total_time=60 -rss_limit_mb=4096 \
  -artifact_prefix=build/fuzz/ -print_final_stats=0 build/fuzz/corpus 2>build/fuzz/fuzz.log &
streams=$!
# The control channel's line parser, for half a minute.
build/fuzz/tests/fuzz/libfuzzer/fuzz_control -max_total_time=30 -artifact_prefix=build/fuzz/ \
  -print_final_stats=0 build/fuzz/control-corpus 2>build/fuzz/fuzz_control.log &
control=$!
fuzz_failed=0
wait "$streams" || { tail -n 40 build/fuzz/fuzz.log; fuzz_failed=1; }
wait "$control" || { tail -n 40 build/fuzz/fuzz_control.log; fuzz_failed=1; }
((fuzz_failed == 0)) || exit 1
grep -E "^Done [0-9]+ runs" build/fuzz/fuzz.log build/fuzz/fuzz_control.log || true
took "the fuzz build and its runs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
took "the sanitizer build"
ctest --preset asan -j"$tests"
