# Configures the project as a machine without the test packages would: the programs alone must
# configure, and with the tests or benchmarks on configure must stop with one line naming the
# packages and the setup command.
# Usage: cmake -DSOURCE_DIR=... -DWORK_DIR=... -P configure_test.cmake
set(hidden -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

function(configure name result_var err_var)
  file(REMOVE_RECURSE ${WORK_DIR}/${name})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/${name} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

configure(programs result err -DOSTIV_TESTS=OFF -DOSTIV_BENCHMARKS=OFF ${hidden})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the programs alone do not configure without the test packages:\n${err}")
endif()

foreach(case "tests;libgtest-dev;-DOSTIV_BENCHMARKS=OFF" "benchmarks;libbenchmark-dev;-DOSTIV_TESTS=OFF")
  list(GET case 0 name)
  list(GET case 1 package)
  list(GET case 2 other_off)
  configure(${name} result err ${other_off} ${hidden})
  string(REGEX MATCHALL "[^\n]*${package}[^\n]*" lines "${err}")
  list(LENGTH lines count)
  if(result EQUAL 0 OR NOT count EQUAL 1 OR NOT lines MATCHES "bash scripts/setup.sh --test"
     OR err MATCHES "Call Stack")
    message(FATAL_ERROR
            "with the ${name} on and ${package} missing, configure should stop with one line "
            "naming ${package} and bash scripts/setup.sh --test; it ended with ${result}:\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
