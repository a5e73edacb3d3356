#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs that are missing; safe to run again.
# Usage: scripts/setup.sh [--test]   (--test adds what the test suite and benchmarks need)
set -euo pipefail

# One list per purpose; add a package to the list whose purpose needs it.
# Building the two programs.
build_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libfreetype-dev libfontconfig-dev zlib1g-dev libpng-dev libcli11-dev
  # The KMS backend for a bare console: DRM and the keyboard layouts through xkbcommon.
  libdrm-dev libxkbcommon-dev
  # The native Wayland backend: the client library, its protocols and their code generator.
  libwayland-dev libwayland-bin wayland-protocols
  # The icons, made from their drawing with the programs.
  librsvg2-bin icoutils
)
# The faces the programs' named fonts map to (the .deb's font dependencies, cmake/package.cmake).
font_packages=(fonts-nanum fonts-liberation2 fonts-terminus-otb)
# The unit tests and benchmarks (found by CMake at configure time).
unit_test_packages=(libgtest-dev libgmock-dev libbenchmark-dev)
# The sanitizer and libFuzzer builds.
sanitizer_packages=(clang libclang-rt-14-dev)
# End-to-end tests and the soak: a private X server, keys, keyboard layouts, locales, screens
# read back, X resources; X servers whose display changes (Xephyr, Xorg's dummy driver, xrandr).
# fonts-dejavu-core is the one face of the missing-fonts test; openbox, a window manager that
# keeps the EWMH full-screen state, takes full screen away and gives it back.
e2e_packages=(xvfb xauth xdotool x11-utils x11-xkb-utils libx11-dev libxfixes-dev xrestop locales
  xserver-xephyr xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils fonts-dejavu-core
  openbox
  # Wayland: headless compositors with and without a seat, keys through a virtual keyboard,
  # outputs read back.
  sway wtype grim weston)
# The KMS backend's test machine: QEMU with Debian's kernel in a root made by debootstrap.
vm_packages=(qemu-system-x86 debootstrap)
# The Windows executables: the cross compiler and zlib built for it, and Wine with its wine,
# wineboot and wineserver commands on PATH (wine64 alone keeps them under /usr/lib/wine).
windows_packages=(g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64)
# The Debian package and its checks: CPack's library scan needs file; hardening-check comes with
# devscripts.
package_packages=(file lintian desktop-file-utils appstream devscripts)
# The web build and its browser tests: Debian's emscripten, node for the test server and the
# DevTools client, and headless Chromium.
web_packages=(emscripten nodejs chromium)

packages=("${build_packages[@]}" "${font_packages[@]}")
if [[ "${1:-}" == "--test" ]]; then
  packages+=("${unit_test_packages[@]}" "${sanitizer_packages[@]}" "${e2e_packages[@]}"
    "${windows_packages[@]}" "${package_packages[@]}" "${web_packages[@]}" "${vm_packages[@]}")
elif (($# > 0)); then
  echo "setup: unknown option $1 (usage: scripts/setup.sh [--test])" >&2
  exit 2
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
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "${missing[@]}"
