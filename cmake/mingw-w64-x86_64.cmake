# Cross-builds the Windows programs on Linux with mingw-w64 (Debian: g++-mingw-w64-x86-64). The
# posix-threads compiler gives the full C++ thread library; it is linked statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OSTIV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OSTIV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSTIV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${OSTIV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OSTIV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
