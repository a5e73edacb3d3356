#!/usr/bin/env bash
# Installs what the programs need that is missing, builds the two programs alone (no tests or
# benchmarks) and starts ostiv23 on this session's display. A second run installs and rebuilds
# nothing that is up to date.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The build re-runs CMake itself when a CMakeLists.txt changes; configure is needed only the
# first time, after a configure that failed, and when the presets change.
configured=build/run/configured.stamp
if [[ ! -f $configured || CMakePresets.json -nt $configured ]]; then
  cmake --preset run >/dev/null
  touch "$configured"
fi
cmake --build --preset run -j"$(nproc)"
exec build/run/ostiv23 "$@"
