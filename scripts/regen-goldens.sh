#!/usr/bin/env bash
# Renders the golden scenes again and overwrites tests/golden/*.png; review the diff before
# committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(nproc)" --target regen_goldens
build/dev/tests/regen_goldens tests/golden
