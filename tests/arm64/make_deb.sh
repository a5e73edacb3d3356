#!/usr/bin/env bash
# Makes the arm64 Debian package from the linux-arm64 preset's build with its own CPack
# configuration (which names the architecture and reads the arm64 libraries' dependencies).
# Usage: make_deb.sh ARM64_BUILD_DIR OUT_DIR. Without that build: a skip outside CI, a failure in it.
set -euo pipefail
build=$1 out=$2
if [[ ! -f $build/CPackConfig.cmake || ! -x $build/ostiv23 || ! -x $build/ostiv ]]; then
  echo "make_deb: no arm64 build in $build (cmake --preset linux-arm64 && cmake --build --preset linux-arm64)" >&2
  [[ ${CI:-} == true ]] && exit 1
  exit 77
fi
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
ls "$out"/ostiv_*_arm64.deb
