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

# The family a compile flag belongs to: flags of one family override each other (the last one on
# the command line wins), so each family is given once.
function(hardening_family flag out)
  set(family "")
  if(flag MATCHES "^-[DU]_FORTIFY_SOURCE")
    set(family fortify)
  elseif(flag MATCHES "^-f(no-)?stack-protector")
    set(family stack_protector)
  elseif(flag MATCHES "^-f(no-)?stack-clash-protection")
    set(family stack_clash)
  elseif(flag MATCHES "^-f(no-)?cf-protection")
    set(family cf_protection)
  elseif(flag MATCHES "^-mbranch-protection")
    set(family branch_protection)
  elseif(flag MATCHES "^-W(no-)?format(=[0-9])?$")
    set(family format)
  elseif(flag MATCHES "^-W(no-|error=|no-error=)?format-security$")
    set(family format_security)
  endif()
  set(${out} "${family}" PARENT_SCOPE)
endfunction()

set(dpkg_compile "")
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
      hardening_family("${flag}" family)
      if(family)
        list(APPEND dpkg_compile ${flag})
      elseif(flag MATCHES "^-Wl,-z,|^-pie$")
        list(APPEND hardening_link ${flag})
      endif()
    endforeach()
  endforeach()
endif()

# The list itself, for what dpkg-buildflags does not give (Debian 12's leaves out stack clash and
# control flow protection) or where it is not installed.
set(fallback_compile -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection
    -fcf-protection -Wformat -Werror=format-security)
set(fallback_link -Wl,-z,relro -Wl,-z,now)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  # arm64's control flow protection: return addresses signed (PAC) and branch targets marked
  # (BTI), as -fcf-protection is on x86 (which arm64's compiler refuses, so it drops out below).
  list(APPEND fallback_compile -mbranch-protection=standard)
endif()
if(WIN32)
  # Windows probes every page of a large stack frame already (___chkstk_ms), which is what stack
  # clash protection adds elsewhere; mingw's gcc 12 stops with an internal error on it with SEH.
  list(REMOVE_ITEM fallback_compile -fstack-clash-protection)
  # The stack protector's and fortify's checks come from gcc's libssp there, linked statically
  # with the programs when the link is told of the protector.
  list(APPEND fallback_link -fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat
       -Wl,--high-entropy-va)
endif()

# One flag a family. A packager's own choice wins over the project's: a family already set in
# CXXFLAGS (CMAKE_CXX_FLAGS, which comes first on the command line and so would lose) is left to
# it; otherwise the last flag dpkg-buildflags gives, a DEB_*_APPEND included, then the fallback.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
separate_arguments(user_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
set(user_families "")
foreach(flag IN LISTS user_flags)
  hardening_family("${flag}" family)
  list(APPEND user_families ${family})
endforeach()
set(hardening_compile "")
foreach(fallback IN LISTS fallback_compile)
  hardening_family("${fallback}" family)
  if(family IN_LIST user_families)
    continue()
  endif()
  set(chosen ${fallback})
  foreach(flag IN LISTS dpkg_compile)
    hardening_family("${flag}" flag_family)
    if(flag_family STREQUAL family)
      set(chosen ${flag})
    endif()
  endforeach()
  list(APPEND hardening_compile ${chosen})
endforeach()
list(APPEND hardening_link ${fallback_link})
list(REMOVE_DUPLICATES hardening_link)

foreach(flag IN LISTS hardening_compile)
  # gcc refuses -Werror=format-security alone ("ignored without -Wformat").
  set(CMAKE_REQUIRED_FLAGS "")
  if(flag MATCHES "format-security")
    set(CMAKE_REQUIRED_FLAGS -Wformat)
  endif()
  string(MAKE_C_IDENTIFIER "OSTIV_CXX_TAKES${CMAKE_REQUIRED_FLAGS}${flag}" var)
  check_cxx_compiler_flag("${flag}" ${var})
  if(${var})
    add_compile_options(${flag})
    list(APPEND OSTIV_HARDENING_FLAGS ${flag})
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)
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
