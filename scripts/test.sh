#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the normal build (warnings as
# errors, with the Windows executables under Wine) and once under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test
jobs="$(nproc)"

# The Windows executables first: the Wine tests of the ci build run them.
cmake --preset windows -DOSTIV_WERROR=ON >/dev/null
cmake --build --preset windows -j"$jobs"

cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs"
ctest --preset ci -j"$jobs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"
