# Cross-builds the Linux programs for arm64 boards on an amd64 Debian 12 machine: Debian's cross
# compiler (crossbuild-essential-arm64) against the arm64 libraries installed beside the amd64
# ones through multiarch (dpkg --add-architecture arm64; scripts/setup.sh --arm64 installs both).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Anything built and run at build or test time runs through QEMU's user-mode emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)

# The arm64 libraries' .pc files only, so that no amd64 library is found; the tools they name
# (wayland-scanner) are the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
