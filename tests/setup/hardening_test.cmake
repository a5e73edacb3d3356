# The hardening flags the compiler really gets, read from the compile command of one source: the
# project's list on its own, a packager's DEB_*_APPEND flags winning over it, and a family already
# set in CXXFLAGS left to that setting.
# Usage: cmake -DSOURCE_DIR=... -DWORK_DIR=... -P hardening_test.cmake
set(problems "")

# The last flag of the command that matches `pattern` (the one the compiler obeys), or "".
function(last_flag command pattern out)
  string(REGEX MATCHALL "(^| )${pattern}( |$)" found "${command}")
  set(last "")
  if(found)
    list(GET found -1 last)
    string(STRIP "${last}" last)
  endif()
  set(${out} "${last}" PARENT_SCOPE)
endfunction()

# case: name | environment (a ;-list of NAME=VALUE) | the last fortify, stack protector, -Wformat
# and format-security flags expected.
foreach(case
    "project's own|-D_FORTIFY_SOURCE=2|-fstack-protector-strong"
    "packager's appends|-D_FORTIFY_SOURCE=3|-fstack-protector-all|DEB_CPPFLAGS_APPEND=-D_FORTIFY_SOURCE=3;DEB_CXXFLAGS_APPEND=-fstack-protector-all"
    "CXXFLAGS|-D_FORTIFY_SOURCE=2|-fstack-protector|CXXFLAGS=-fstack-protector")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 want_fortify)
  list(GET fields 2 want_protector)
  set(environment "")
  list(LENGTH fields count)
  if(count GREATER 3)
    list(SUBLIST fields 3 -1 environment)
  endif()
  string(MAKE_C_IDENTIFIER "${name}" dir)
  file(REMOVE_RECURSE ${WORK_DIR}/${dir})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=CXXFLAGS --unset=CPPFLAGS ${environment}
            ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/${dir} -DCMAKE_BUILD_TYPE=Release
            -DOSTIV_HARDENING=ON -DOSTIV_TESTS=OFF -DOSTIV_BENCHMARKS=OFF
            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: configure failed:\n${err}")
  endif()
  file(READ ${WORK_DIR}/${dir}/compile_commands.json commands)
  string(REGEX MATCH "\"command\": \"[^\"]*full/ostiv23\\.cpp\"" command "${commands}")
  if(NOT command)
    message(FATAL_ERROR "${name}: no compile command for full/ostiv23.cpp")
  endif()
  last_flag("${command}" "-[DU]_FORTIFY_SOURCE(=[0-9])?" fortify)
  last_flag("${command}" "-f(no-)?stack-protector[a-z-]*" protector)
  last_flag("${command}" "-W(no-)?format(=[0-9])?" format)
  last_flag("${command}" "-W(no-|error=|no-error=)?format-security" format_security)
  foreach(check "fortify|${want_fortify}" "protector|${want_protector}" "format|-Wformat"
                "format_security|-Werror=format-security")
    string(REPLACE "|" ";" check "${check}")
    list(GET check 0 what)
    list(GET check 1 want)
    if(NOT "${${what}}" STREQUAL "${want}")
      string(APPEND problems "${name}: the compiler's last ${what} flag is '${${what}}', not '${want}'\n")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
