# A scratch copy of the sources with one wrong include: configuring works, and building the
# programs fails at the layer check with the file, the line and the reason.
#   cmake -DSOURCE=<source dir> -DSCRATCH=<empty dir> -DFILE=<file> -DINCLUDE=<header as written>
#         -DREASON=<the end of the check's line> -P build_fails.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/src")
file(GLOB top RELATIVE "${SOURCE}" "${SOURCE}/*")
foreach(entry IN LISTS top)
  # Neither builds nor tests nor benchmarks: the programs alone are configured.
  if(NOT entry MATCHES "^(build|\\.git|tests|bench)$")
    file(COPY "${SOURCE}/${entry}" DESTINATION "${SCRATCH}/src")
  endif()
endforeach()
file(READ "${SCRATCH}/src/${FILE}" text)
string(REGEX REPLACE "\n#include" "\n#include ${INCLUDE}\n#include" text "${text}")
file(WRITE "${SCRATCH}/src/${FILE}" "${text}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SCRATCH}/src" -B "${SCRATCH}/build" -DOSTIV_TESTS=OFF
          -DOSTIV_BENCHMARKS=OFF
  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the scratch copy did not configure:\n${out}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build "${SCRATCH}/build" --target ostiv23 ostiv
  RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE "${SCRATCH}")
if(built EQUAL 0)
  message(FATAL_ERROR "the programs built with ${FILE} including ${INCLUDE}:\n${out}")
endif()
# The check's own line, its words taken literally.
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" expected
       "${FILE}:@ includes ${INCLUDE}${REASON}")
string(REPLACE "@" "[0-9]+" expected "${expected}")
if(NOT out MATCHES "${expected}")
  message(FATAL_ERROR "the build failed without naming the wrong include:\n${out}")
endif()
if(out MATCHES "Building CXX object")
  message(FATAL_ERROR "the build compiled sources before the layer check stopped it:\n${out}")
endif()
message(STATUS "the build stopped at the layer check")
