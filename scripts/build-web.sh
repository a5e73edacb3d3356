#!/usr/bin/env bash
# Builds both programs for the web into build/web/: first the glyph table, rasterised by a native
# build's text service, then the web preset with Debian's emscripten. With --checked, also the
# checked build the tests load beside it, in build/web-checked/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
cmake -S . -B build/web-host -DCMAKE_BUILD_TYPE=Release -DOSTIV_TESTS=OFF -DOSTIV_BENCHMARKS=OFF \
  -DOSTIV_BACKEND_SDL=OFF >/dev/null
cmake --build build/web-host --target make_glyph_table -j"$jobs"
build/web-host/make_glyph_table build/web-host/glyph_table.cpp.new
# Only a changed table makes the web build compile it again.
if cmp -s build/web-host/glyph_table.cpp.new build/web-host/glyph_table.cpp; then
  rm build/web-host/glyph_table.cpp.new
else
  mv build/web-host/glyph_table.cpp.new build/web-host/glyph_table.cpp
fi
# Debian's emscripten needs its own JavaScript modules when the node on PATH is another one.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"
echo "build-web: the site is in build/web/"
if [ "${1:-}" = --checked ]; then
  cmake --build --preset web -j"$jobs" --target checked_site
  echo "build-web: the checked build is in build/web-checked/"
fi
