# CLI11 comes as a header-only Debian package (libcli11-dev). Its headers are
# copied into the build tree at configure time, so every build, the mingw cross build included,
# finds them in a folder that holds nothing else and never sees the build machine's /usr/include.
set(OSTIV_HOST_INCLUDE_DIR /usr/include CACHE PATH
    "Where the build machine's CLI11 headers (CLI/) are")
set(OSTIV_HEADER_ONLY_DIR ${CMAKE_BINARY_DIR}/header-only)

# An INTERFACE target whose include folder holds copies of the given headers, paths kept.
function(ostiv_header_only target package)
  set(dir ${OSTIV_HEADER_ONLY_DIR}/${target})
  foreach(header IN LISTS ARGN)
    if(NOT EXISTS ${OSTIV_HOST_INCLUDE_DIR}/${header})
      message(FATAL_ERROR "${OSTIV_HOST_INCLUDE_DIR}/${header} is missing: install ${package} "
                          "(scripts/setup.sh does)")
    endif()
    get_filename_component(folder ${header} DIRECTORY)
    file(COPY ${OSTIV_HOST_INCLUDE_DIR}/${header} DESTINATION ${dir}/${folder})
  endforeach()
  add_library(${target} INTERFACE)
  # SYSTEM: their own warnings are not ours to fix, and -Werror must not trip on them.
  target_include_directories(${target} SYSTEM INTERFACE ${dir})
endfunction()

ostiv_header_only(ostiv_cli11 libcli11-dev CLI)
