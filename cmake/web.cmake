# The browser build: both programs linked to JavaScript and WebAssembly with Asyncify, so the
# programs' blocking loops and DoEvents run as they are, and the site folder around them: one page
# per program, the page script and an index page. The glyph table comes from make_glyph_table of
# a native build (scripts/build-web.sh makes both).
set(OSTIV_GLYPH_TABLE "" CACHE FILEPATH "C++ source of the glyph table, from make_glyph_table")
set(OSTIV_WEB_SITE_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "Folder the static site is written to")
if(NOT EXISTS "${OSTIV_GLYPH_TABLE}")
  message(FATAL_ERROR "OSTIV_GLYPH_TABLE must name the output of make_glyph_table; "
                      "scripts/build-web.sh builds both stages in one go")
endif()

add_library(ostiv_platform_web STATIC runtime/platform/web.cpp)
target_link_libraries(ostiv_platform_web PUBLIC ostiv_runtime)
add_library(ostiv_launch STATIC app/launch_web.cpp "${OSTIV_GLYPH_TABLE}")
target_link_libraries(ostiv_launch PUBLIC ostiv_app ostiv_platform_web)

set(web_link_options
  -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=1048576
  "-sASYNCIFY_IMPORTS=['ostiv_wait_frame','ostiv_wait_event']"
  -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=8388608
  -sENVIRONMENT=web -sEXIT_RUNTIME=0 -sFILESYSTEM=0)

foreach(program ostiv23 ostiv)
  if(program STREQUAL "ostiv23")
    add_executable(${program} full/main.cpp)
    target_link_libraries(${program} PRIVATE ostiv_full ostiv_launch)
  else()
    add_executable(${program} compact/main.cpp)
    target_link_libraries(${program} PRIVATE ostiv_compact ostiv_launch)
  endif()
  target_link_options(${program} PRIVATE ${web_link_options})
  set_target_properties(${program} PROPERTIES SUFFIX ".js"
                        RUNTIME_OUTPUT_DIRECTORY "${OSTIV_WEB_SITE_DIR}")
  set(PROGRAM ${program})
  configure_file(web/program.html.in "${OSTIV_WEB_SITE_DIR}/${program}.html" @ONLY)
endforeach()
configure_file(web/page.js "${OSTIV_WEB_SITE_DIR}/page.js" COPYONLY)
configure_file(web/index.html "${OSTIV_WEB_SITE_DIR}/index.html" COPYONLY)
