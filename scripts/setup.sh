#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs that are missing; safe to run again.
# Usage: scripts/setup.sh [--test]   (--test adds what the test suite needs)
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libfreetype-dev libfontconfig-dev libpng-dev libcli11-dev libstb-dev
  librsvg2-bin icoutils file
  fonts-nanum fonts-nanum-coding fonts-baekmuk fonts-liberation2 fonts-dejavu-core
  fonts-terminus-otb
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth xdotool x11-utils x11-xkb-utils libx11-dev libxfixes-dev xrestop locales
    g++-mingw-w64-x86-64 wine64 wine
    lintian desktop-file-utils appstream
    emscripten nodejs chromium
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null; then
    sudo_cmd=(sudo)
  else
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
fi
echo "setup: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
