# The native Wayland backend: protocol code generated with wayland-scanner from the system's
# wayland-protocols at build time, and the backend's own library.
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client wayland-cursor xkbcommon)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_SCANNER OR NOT WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR " the Wayland backend needs wayland-scanner (libwayland-bin) and "
                      "wayland-protocols: install with bash scripts/setup.sh (or configure with "
                      "-DOSTIV_BACKEND_WAYLAND=OFF)")
endif()

set(wayland_protocol_dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${wayland_protocol_dir})
set(wayland_protocol_sources "")
foreach(protocol IN ITEMS
    stable/xdg-shell/xdg-shell.xml
    stable/viewporter/viewporter.xml
    stable/presentation-time/presentation-time.xml
    staging/fractional-scale/fractional-scale-v1.xml
    unstable/xdg-output/xdg-output-unstable-v1.xml)
  get_filename_component(name ${protocol} NAME_WE)
  set(xml ${WAYLAND_PROTOCOLS_DIR}/${protocol})
  set(header ${wayland_protocol_dir}/${name}-client-protocol.h)
  set(code ${wayland_protocol_dir}/${name}-protocol.c)
  add_custom_command(OUTPUT ${header} ${code}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml} VERBATIM)
  list(APPEND wayland_protocol_sources ${header} ${code})
endforeach()

# The generated code is C; it is compiled as such, without the project's pedantic C++ warnings.
enable_language(C)
add_library(ostiv_wayland_protocols STATIC ${wayland_protocol_sources})
set_target_properties(ostiv_wayland_protocols PROPERTIES LINKER_LANGUAGE C)
target_compile_options(ostiv_wayland_protocols PRIVATE -w)
target_include_directories(ostiv_wayland_protocols PUBLIC ${wayland_protocol_dir})
target_link_libraries(ostiv_wayland_protocols PUBLIC PkgConfig::WAYLAND)

add_library(ostiv_wayland_keys STATIC runtime/platform/wayland/keys.cpp)
target_link_libraries(ostiv_wayland_keys PUBLIC ostiv_runtime PkgConfig::WAYLAND)

add_library(ostiv_platform_wayland STATIC
  runtime/platform/wayland/buffers.cpp
  runtime/platform/wayland/connection.cpp
  runtime/platform/wayland/input.cpp
  runtime/platform/wayland/owned.cpp
  runtime/platform/wayland/signals.cpp
  runtime/platform/wayland/wayland.cpp
  runtime/platform/wayland/window.cpp)
target_link_libraries(ostiv_platform_wayland PUBLIC ostiv_runtime
  PRIVATE ostiv_wayland_protocols ostiv_wayland_keys PkgConfig::WAYLAND)
