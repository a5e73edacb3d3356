#!/usr/bin/env bash
# Installs what is missing, builds, and starts ostiv23 on this session's display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(nproc)"
exec build/dev/ostiv23 "$@"
