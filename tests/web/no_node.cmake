# Stands in for a browser test when no node was found: skips outside CI, fails in CI.
if("$ENV{CI}" STREQUAL "true" OR "$ENV{CI}" STREQUAL "1")
  message(FATAL_ERROR "web.${CASE}: no node to run the browser tests; install nodejs")
endif()
message("web.${CASE}: skipped: no node; install nodejs (apt-get install nodejs)")
cmake_language(EXIT 77)
