#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs that are missing; safe to run again.
# Usage: scripts/setup.sh [--package] [--arm64] [--web] [--test]
#   (nothing)  what building the two programs and their Debian package needs
#   --package  adds the Windows executables and their zip (mingw-w64)
#   --arm64    adds the arm64 programs and their package (the linux-arm64 preset): the cross
#              compiler and the arm64 libraries through multiarch, and QEMU to run the programs
#   --web      adds the web build (emscripten and node), without the test tools
#   --test     adds everything the test suite and benchmarks need (the two above included)
set -euo pipefail

# One list per purpose; add a package to the list whose purpose needs it.
# Building the two programs.
build_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libfreetype-dev libfontconfig-dev zlib1g-dev libpng-dev libcli11-dev
  # The X screensaver extension's header: the SDL backend suspends the server's screensaver.
  libxss-dev
  # The KMS backend for a bare console: DRM and the keyboard layouts through xkbcommon.
  libdrm-dev libxkbcommon-dev
  # The native Wayland backend: the client library, its protocols and their code generator.
  libwayland-dev libwayland-bin wayland-protocols
  # The icons, made from their drawing with the programs.
  librsvg2-bin icoutils
)
# The faces the programs' named fonts map to (the .deb's font dependencies, cmake/package.cmake).
font_packages=(fonts-nanum fonts-liberation2 fonts-terminus-otb)
# The Debian package: CPack's library scan needs file (dpkg-shlibdeps comes with build-essential).
deb_packages=(file)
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
  # A private session bus and the library of the stand-in screensaver service on it.
  dbus-daemon libdbus-1-dev
  openbox
  # Wayland: headless compositors with and without a seat, keys through a virtual keyboard,
  # outputs read back; swayidle shows whether a running program keeps the session from idling.
  sway wtype grim weston swayidle)
# The KMS backend's test machines: QEMU with Debian's kernel in a root made by debootstrap, a PC
# and a virtual arm64 board (qemu-system-arm has qemu-system-aarch64).
vm_packages=(qemu-system-x86 qemu-system-arm debootstrap)
# The arm64 build: Debian's cross compiler, the arm64 builds of the libraries the programs link
# (installed beside the amd64 ones: dpkg --add-architecture arm64, done below when they are
# missing), and QEMU's user-mode emulator, which runs the arm64 programs here (their snapshot and
# package tests) and the arm64 root's programs while debootstrap makes the board's root.
arm64_packages=(crossbuild-essential-arm64 qemu-user-static
  libsdl2-dev:arm64 libfreetype-dev:arm64 libfontconfig-dev:arm64 zlib1g-dev:arm64
  libxss-dev:arm64 libdrm-dev:arm64 libxkbcommon-dev:arm64 libwayland-dev:arm64)
# The Windows executables: the cross compiler and zlib built for it; Wine, with its wine, wineboot
# and wineserver commands on PATH (wine64 alone keeps them under /usr/lib/wine), runs their tests.
windows_packages=(g++-mingw-w64-x86-64 libz-mingw-w64-dev)
wine_packages=(wine wine64)
# The Debian package's checks: hardening-check comes with devscripts.
package_packages=(lintian desktop-file-utils appstream devscripts)
# The web build: Debian's emscripten, and node for its tools (and the tests' server and DevTools
# client); the browser tests add headless Chromium, and Firefox ESR for the key palette's touch
# gestures through WebDriver BiDi.
web_packages=(emscripten nodejs)
browser_packages=(chromium firefox-esr)
# A CPU hog beside the whole CI (scripts/stress-ci.sh): the suite must pass on a busy machine.
load_packages=(stress-ng)
# The pristine-root checks (scripts/check-fresh.sh, one of them a test) clone the repository into
# a root that debootstrap makes.
fresh_packages=(git debootstrap)

packages=("${build_packages[@]}" "${font_packages[@]}" "${deb_packages[@]}")
for option in "$@"; do
  case "$option" in
    --package) packages+=("${windows_packages[@]}") ;;
    --arm64) packages+=("${arm64_packages[@]}") ;;
    --web) packages+=("${web_packages[@]}") ;;
    --test)
      packages+=("${unit_test_packages[@]}" "${sanitizer_packages[@]}" "${e2e_packages[@]}"
        "${windows_packages[@]}" "${wine_packages[@]}" "${package_packages[@]}" "${web_packages[@]}"
        "${browser_packages[@]}" "${vm_packages[@]}" "${arm64_packages[@]}" "${load_packages[@]}"
        "${fresh_packages[@]}")
      ;;
    *)
      echo "setup: unknown option $option (usage: scripts/setup.sh [--package] [--arm64] [--web] [--test])" >&2
      exit 2
      ;;
  esac
done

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
if [[ " ${missing[*]}" == *":arm64"* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi
"${sudo_cmd[@]}" apt-get update -qq
# An arm64 library must have the same version as its amd64 twin, which apt may bring up to date:
# an upgrade is fine, but an install that would remove a package the machine has is not made.
removed=$(apt-get -s install --no-install-recommends "${missing[@]}" 2>/dev/null | sed -n 's/^Remv //p')
if [[ -n $removed ]]; then
  echo "setup: installing ${missing[*]} would remove: $removed; not done" >&2
  exit 1
fi
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "${missing[@]}"
