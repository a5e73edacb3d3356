# The layers of the source tree, checked before anything is compiled (cmake -P, so that it runs
# wherever CMake does, cross builds included). Each file includes only its own layer and the ones
# below it; a backend's headers are included only inside its folder, by the entry point
# (app/launch*) and by tests (the shared folders text/, xkb/ and touch/ by every backend too); a
# platform's own headers only inside its backend, and each layer only the system headers listed
# for it.
#   cmake -DROOT=<source dir> [-DSTAMP=<file to touch>] [-DEXTRA=<file> -DEXTRA_AS=<path>] -P ...
# EXTRA checks one more file as if it stood at EXTRA_AS in the tree (the tests use it).
# On a wrong arrow it prints "file:line includes X ..." for each and fails.
cmake_minimum_required(VERSION 3.25)

# Bottom to top.
set(rank_base 0)
set(rank_system 1)
set(rank_interface 2)
set(rank_backend 3)
set(rank_runtime 4)
set(rank_core 5)
set(rank_app 6)
set(rank_edition 7)

# Sets `out_kind` (base, system, interface, backend, runtime, core, app, edition, or none) and
# `out_room` (the backend's folder, the edition's folder) for a path relative to the root.
function(layer_of path out_kind out_room)
  set(room "")
  if(path MATCHES "^base/")
    set(kind base)
  elseif(path MATCHES "^runtime/system/")
    set(kind system)
  elseif(path MATCHES "^runtime/platform/([^/]+)/")
    set(kind backend)
    set(room ${CMAKE_MATCH_1})
  elseif(path MATCHES "^runtime/platform/[^/]+$")
    set(kind interface)
  elseif(path MATCHES "^runtime/")
    set(kind runtime)
  elseif(path MATCHES "^core/")
    set(kind core)
  elseif(path MATCHES "^app/")
    set(kind app)
  elseif(path MATCHES "^(full|compact)/")
    set(kind edition)
    set(room ${CMAKE_MATCH_1})
  else()
    set(kind none)
  endif()
  set(${out_kind} ${kind} PARENT_SCOPE)
  set(${out_room} "${room}" PARENT_SCOPE)
endfunction()

# A platform's own headers, and the one backend folder each may be included from.
set(platform_headers
  "^(SDL2?/|SDL\\.h|SDL_)=sdl"
  "^X11/=sdl"
  "^emscripten=web"
  "^(ft2build\\.h|freetype/|fontconfig/)=text"
  "^(wayland-|xdg-|viewporter|presentation-time|fractional-scale|single-pixel)=wayland"
  "^(xf86drm|drm\\.h|drm_|drm/|libdrm/|linux/input|linux/kd|linux/vt|libinput|libudev)=kms")
set(windows_headers "^(windows\\.h|win[a-z]*\\.h|dwmapi\\.h|shellscalingapi\\.h|timeapi\\.h)$")

# What each layer may include in angle brackets. Everyone may use the C++ standard library; past
# that each layer lists what it may use, so a header nobody listed (a window system's, an input
# library's) fails wherever it appears instead of only where a rule forbids it.
set(standard_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
  cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine
  csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
  exception execution filesystem format forward_list fstream functional future initializer_list
  iomanip ios iosfwd iostream istream iterator latch limits list locale map memory memory_resource
  mutex new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator
  semaphore set shared_mutex source_location span sstream stack stdexcept stop_token streambuf
  string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version)
# The C library and POSIX headers the system services and the POSIX backends use.
set(posix_headers "^(unistd|fcntl|signal|poll|pthread|errno|locale|langinfo|termios|time|dlfcn|dirent|strings|io)\\.h$|^sys/[a-z_]+\\.h$")
set(allowed_base "")
# The file attributes (append-only folders) come from the kernel's own header.
set(allowed_system "${posix_headers}|^linux/fs\\.h$")
set(allowed_interface "")
# SIMD intrinsics of the compiler, for the compositor's fills.
set(allowed_runtime "^(emmintrin|arm_neon)\\.h$")
set(allowed_core "")
set(allowed_app "^zlib\\.h$|^CLI/")
set(allowed_edition "")
# Backends, by folder.
set(allowed_backend_headless "")
set(allowed_backend_kms "${posix_headers}|^linux/[a-z_-]+\\.h$|^xf86drm|^xkbcommon/")
set(allowed_backend_sdl "${posix_headers}|^SDL|^X11/")
set(allowed_backend_text "${posix_headers}|^(ft2build\\.h|freetype/|fontconfig/)")
set(allowed_backend_wayland "${posix_headers}|^(wayland-|xkbcommon/)")
set(allowed_backend_web "^emscripten")
set(allowed_backend_win32 "")
set(allowed_backend_xkb "^xkbcommon/")
set(allowed_backend_touch "")
set(win32_api "runtime/system/win32_api.h")

set(problems "")

# The number of the first line of `file` that includes `target`, for the message.
function(line_of file target out)
  file(STRINGS "${file}" lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    string(FIND "${line}" "${target}" at)
    if(line MATCHES "^[ \t]*#[ \t]*include" AND at GREATER -1)
      set(${out} ${n} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} 0 PARENT_SCOPE)
endfunction()

function(check_file file path)
  layer_of("${path}" from from_room)
  if(from STREQUAL "none")
    return()
  endif()
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(api_seen OFF)
  # Windows headers, through win32_api.h, belong to the Win32 backend and the system's Windows
  # files alone.
  set(windows_allowed OFF)
  if((from STREQUAL "backend" AND from_room STREQUAL "win32") OR path STREQUAL win32_api OR
     (from STREQUAL "system" AND path MATCHES "_win32\\.cpp$"))
    set(windows_allowed ON)
  endif()
  set(local_problems "")
  foreach(directive IN LISTS includes)
    if(NOT directive MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(delimiter "${CMAKE_MATCH_1}")
    set(target "${CMAKE_MATCH_2}")
    if(delimiter STREQUAL "<")
      set(named OFF)
      foreach(rule IN LISTS platform_headers)
        string(REGEX REPLACE "=[^=]*$" "" pattern "${rule}")
        string(REGEX REPLACE "^.*=" "" owner "${rule}")
        if(target MATCHES "${pattern}" AND NOT (from STREQUAL "backend" AND from_room STREQUAL owner))
          list(APPEND local_problems "${target}|includes <${target}>, a platform header, outside runtime/platform/${owner}/")
          set(named ON)
        endif()
      endforeach()
      if(target MATCHES "${windows_headers}")
        set(named ON)
        string(TOLOWER "${target}" lower)
        if(NOT windows_allowed)
          list(APPEND local_problems "${target}|includes <${target}>, a platform header, outside runtime/platform/win32/ and the system's Windows files")
        elseif(lower STREQUAL "windows.h" AND NOT path STREQUAL win32_api)
          list(APPEND local_problems "${target}|includes <windows.h>, which comes in through \"${win32_api}\" alone")
        elseif(NOT api_seen AND NOT path STREQUAL win32_api)
          list(APPEND local_problems "${target}|includes <${target}> before \"${win32_api}\"")
        endif()
      endif()
      if(NOT named AND NOT target IN_LIST standard_headers)
        if(from STREQUAL "backend")
          set(allowed "${allowed_backend_${from_room}}")
          set(where "runtime/platform/${from_room}/")
        else()
          set(allowed "${allowed_${from}}")
          string(REGEX REPLACE "/[^/]*$" "/" where "${path}")
        endif()
        if(allowed STREQUAL "" OR NOT target MATCHES "${allowed}")
          list(APPEND local_problems "${target}|includes <${target}>, which ${where} may not include")
        endif()
      endif()
      continue()
    endif()

    if(target STREQUAL win32_api)
      set(api_seen ON)
      if(NOT windows_allowed)
        list(APPEND local_problems "${target}|includes \"${target}\" outside runtime/platform/win32/ and the system's Windows files")
      endif()
    endif()
    # A name without a folder is a backend's own generated header (a protocol's, say).
    if(NOT target MATCHES "/")
      if(NOT from STREQUAL "backend")
        list(APPEND local_problems "${target}|includes \"${target}\", which is in no layer")
      endif()
      continue()
    endif()
    layer_of("${target}" to to_room)
    if(to STREQUAL "none")
      list(APPEND local_problems "${target}|includes \"${target}\", which is in no layer")
      continue()
    endif()
    if(to STREQUAL "backend")
      set(entry OFF)
      if(path MATCHES "^app/launch[^/]*$")
        set(entry ON)
      endif()
      # The shared folders: the text services, the keysym rules of the xkbcommon backends, and
      # which finger of a touchscreen is the pointer.
      if(from STREQUAL "backend" AND to_room MATCHES "^(text|xkb|touch)$")
        set(entry ON)
      endif()
      if(NOT entry AND NOT (from STREQUAL "backend" AND from_room STREQUAL to_room))
        list(APPEND local_problems "${target}|includes \"${target}\", a backend's header, outside its backend and the entry point")
      endif()
      continue()
    endif()
    if(${rank_${to}} GREATER ${rank_${from}})
      list(APPEND local_problems "${target}|includes \"${target}\" from a higher layer")
    elseif(from STREQUAL "edition" AND to STREQUAL "edition" AND NOT from_room STREQUAL to_room)
      list(APPEND local_problems "${target}|includes \"${target}\": one edition includes the other")
    endif()
  endforeach()
  set(found "${problems}")
  foreach(entry IN LISTS local_problems)
    string(REGEX REPLACE "\\|.*$" "" target "${entry}")
    string(REGEX REPLACE "^[^|]*\\|" "" text "${entry}")
    line_of("${file}" "${target}" line)
    string(APPEND found "${path}:${line} ${text}\n")
  endforeach()
  set(problems "${found}" PARENT_SCOPE)
endfunction()

if(NOT ROOT)
  message(FATAL_ERROR "check_layers: give -DROOT=<source dir>")
endif()
file(GLOB_RECURSE files RELATIVE "${ROOT}"
  "${ROOT}/base/*" "${ROOT}/runtime/*" "${ROOT}/core/*" "${ROOT}/app/*" "${ROOT}/full/*"
  "${ROOT}/compact/*")
list(FILTER files INCLUDE REGEX "\\.(cpp|h)$")
list(LENGTH files count)
if(count LESS 50)
  message(FATAL_ERROR "check_layers: only ${count} sources under ${ROOT}; is the source tree there?")
endif()
foreach(path IN LISTS files)
  if(EXTRA AND path STREQUAL EXTRA_AS)
    continue()
  endif()
  check_file("${ROOT}/${path}" "${path}")
endforeach()
if(EXTRA)
  check_file("${EXTRA}" "${EXTRA_AS}")
endif()

if(problems)
  message("${problems}")
  message(FATAL_ERROR "the layers of the source tree are broken; see above")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
