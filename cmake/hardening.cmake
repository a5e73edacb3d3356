# The programs users get are built hardened as Debian builds its packages (OSTIV_HARDENING, on in
# the run, package, bench and windows presets): the flags of dpkg-buildflags with every hardening
# feature where it is installed, and where it is not the same list; each flag kept only where the
# compiler and linker take it (mingw has no RELRO; PE files get ASLR and DEP instead).
option(OSTIV_HARDENING
       "Build with Debian's hardening flags: stack protector, fortify, stack clash and control flow protection, PIE, RELRO, BIND_NOW"
       OFF)
if(NOT OSTIV_HARDENING)
  return()
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR NOT CMAKE_BUILD_TYPE)
  message(FATAL_ERROR "OSTIV_HARDENING needs an optimised build type: _FORTIFY_SOURCE works only with optimisation")
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

set(hardening_compile "")
set(hardening_link "")
find_program(OSTIV_DPKG_BUILDFLAGS dpkg-buildflags)
if(OSTIV_DPKG_BUILDFLAGS AND NOT CMAKE_CROSSCOMPILING)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${OSTIV_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      # Only the hardening: the build type chooses optimisation and debug information.
      if(flag MATCHES "^-(D_FORTIFY_SOURCE|fstack-protector|fstack-clash-protection|fcf-protection|fPIE|Wformat|Werror=format-security)")
        list(APPEND hardening_compile ${flag})
      elseif(flag MATCHES "^-Wl,-z,|^-pie$")
        list(APPEND hardening_link ${flag})
      endif()
    endforeach()
  endforeach()
endif()

# The list itself, for what dpkg-buildflags does not give (Debian 12's leaves out stack clash and
# control flow protection) or where it is not installed. A feature it gives is not given twice.
set(fallback_compile -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection
    -fcf-protection -Wformat -Werror=format-security)
set(fallback_link -Wl,-z,relro -Wl,-z,now)
if(WIN32)
  # Windows probes every page of a large stack frame already (___chkstk_ms), which is what stack
  # clash protection adds elsewhere; mingw's gcc 12 stops with an internal error on it with SEH.
  list(REMOVE_ITEM fallback_compile -fstack-clash-protection)
  # The stack protector's and fortify's checks come from gcc's libssp there, linked statically
  # with the programs when the link is told of the protector.
  list(APPEND fallback_link -fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat
       -Wl,--high-entropy-va)
endif()
foreach(flag IN LISTS fallback_compile)
  string(REGEX REPLACE "=.*" "" feature "${flag}")
  list(FILTER hardening_compile EXCLUDE REGEX "^${feature}(=|$)")
  list(APPEND hardening_compile ${flag})
endforeach()
list(APPEND hardening_link ${fallback_link})
list(REMOVE_DUPLICATES hardening_link)

foreach(flag IN LISTS hardening_compile)
  string(MAKE_C_IDENTIFIER "OSTIV_CXX_TAKES${flag}" var)
  check_cxx_compiler_flag("${flag}" ${var})
  if(${var})
    add_compile_options(${flag})
    list(APPEND OSTIV_HARDENING_FLAGS ${flag})
  endif()
endforeach()
foreach(flag IN LISTS hardening_link)
  string(MAKE_C_IDENTIFIER "OSTIV_LINKER_TAKES${flag}" var)
  check_linker_flag(CXX "${flag}" ${var})
  if(${var})
    add_link_options(${flag})
    list(APPEND OSTIV_HARDENING_FLAGS ${flag})
  endif()
endforeach()
if(NOT WIN32)
  # PIE: -fPIE for every object, -pie for the programs.
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  list(APPEND OSTIV_HARDENING_FLAGS PIE)
endif()
message(STATUS "Hardening: ${OSTIV_HARDENING_FLAGS}")
