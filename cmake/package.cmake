# Packages made by CPack from the install rules: on Linux one Debian package holding both
# programs (cpack -G DEB, or cpack --preset deb), on Windows a zip of the two .exe files
# (cpack --preset windows).

# The font packages it depends on are OSTIV_FONT_PACKAGES (CMakeLists.txt).

set(CPACK_PACKAGE_NAME ostiv)
set(CPACK_PACKAGE_VENDOR "${OSTIV_MAINTAINER_NAME}")
set(CPACK_PACKAGE_CONTACT "${OSTIV_MAINTAINER_NAME} <${OSTIV_MAINTAINER_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen display test screens for panel bring-up")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ostiv-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(CMAKE_CROSSCOMPILING AND NOT EMSCRIPTEN)
    # A package for another architecture (the linux-arm64 preset; the web build makes none):
    # named for it, and its dependencies read by dpkg-shlibdeps from that architecture's
    # libraries with its binutils, which it does when cpack runs with the architecture as the
    # host's.
    execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH -t ${CMAKE_LIBRARY_ARCHITECTURE}
                    OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT deb_arch)
      message(FATAL_ERROR "no Debian architecture for ${CMAKE_LIBRARY_ARCHITECTURE}")
    endif()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
    set(OSTIV_DEB_ARCH ${deb_arch})
    file(WRITE ${CMAKE_BINARY_DIR}/cpack_host_arch.cmake "set(ENV{DEB_HOST_ARCH} ${deb_arch})\n")
    set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_host_arch.cmake)
  endif()
  list(JOIN OSTIV_FONT_PACKAGES ", " font_depends)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS ${font_depends})
  # The completion of options, key names and display indices needs bash-completion to load it.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
  # CPack puts the summary first and indents these lines itself.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "ostiv23 (full edition) and ostiv (compact edition) cover the whole display
with one borderless window in a solid colour, one window pixel per device
pixel, and draw a one-pixel crosshair with its centre's coordinates beside it.
From the keyboard the crosshair moves in steps of 1 to 9 pixels, the background
takes eight presets or stepped red, green and blue, and a red/green/blue ramp
runs over the whole screen, one step per displayed frame. The full edition adds
a key help, a centre finder and a numbered 16-pixel grid.

Both run on X11, Wayland or a bare console (KMS), and --snapshot writes the
screen after given keys as a PNG without any display.")
endif()

include(CPack)
