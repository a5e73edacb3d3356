#!/usr/bin/env bash
# Makes the README's pictures into docs/images/ from headless snapshots (no display needed):
# the start screen, the grid and the key help of ostiv23, the key help of ostiv, and the key help
# of ostiv23 in a browser (from the web build in headless Chromium).
# Usage: scripts/make-readme-images.sh [BUILD_DIR]   (default build/dev, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
if [[ $# -eq 0 ]]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev -j"$(nproc)" >/dev/null
fi
out=docs/images
mkdir -p "$out"
size=1024x768
failed=0

# shot PROGRAM FILE KEYS: one snapshot; a program that is not built is reported and skipped.
shot() {
  local program="$1" file="$2" keys="$3"
  if [[ ! -x "$build/$program" ]]; then
    echo "make-readme-images: $build/$program is not built; $out/$file not made" >&2
    failed=1
    return
  fi
  if "$build/$program" --snapshot "$out/$file" --keys "$keys" --size "$size"; then
    echo "$out/$file"
  else
    echo "make-readme-images: $program could not make $out/$file" >&2
    failed=1
  fi
}

shot ostiv23 ostiv23-start.png ""
shot ostiv23 ostiv23-grid.png "P"
# The help prints one line every 50 ms; a second is enough for all eighteen.
shot ostiv23 ostiv23-help.png "F1 wait:1000"
shot ostiv ostiv-help.png "F1"

# The web build's page in headless Chromium, as a browser shows it.
if [[ -f build/web/ostiv23.html ]] && command -v node >/dev/null; then
  node tests/web/screenshot.js ostiv23 "$out/web-ostiv23-help.png" F1 || failed=1
else
  echo "make-readme-images: no web build (scripts/build-web.sh); $out/web-ostiv23-help.png not made" >&2
  failed=1
fi
exit "$failed"
