#!/usr/bin/env bash
# Installs what the programs need that is missing, builds the two programs alone (no tests or
# benchmarks) and starts ostiv23 on this session's display. A second run installs and rebuilds
# nothing that is up to date.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The build re-runs CMake itself when a CMakeLists.txt changes; a full configure is needed only
# the first time and when the presets change.
if [[ ! -f build/run/CMakeCache.txt || CMakePresets.json -nt build/run/CMakeCache.txt ]]; then
  cmake --preset run >/dev/null
fi
cmake --build --preset run -j"$(nproc)"
exec build/run/ostiv23 "$@"
