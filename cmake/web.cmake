# The browser build: both programs linked to JavaScript and WebAssembly with Asyncify, so the
# programs' blocking loops and DoEvents run as they are, and the site folder around them: one page
# per program, which carries the page script, and an index page. The glyph table comes from
# make_glyph_table of a native build (scripts/build-web.sh makes both).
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
  "-sASYNCIFY_IMPORTS=['ostiv_wait_frame','ostiv_wait_event','ostiv_wait_size']"
  -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=8388608
  -sENVIRONMENT=web -sEXIT_RUNTIME=0 -sFILESYSTEM=0)

# Each page carries the page script and the program's JavaScript itself, and the browser fetches
# the WebAssembly while it reads the page: no script fetch delays the start.
foreach(program ostiv23 ostiv)
  if(program STREQUAL "ostiv23")
    add_executable(${program} full/main.cpp)
    target_link_libraries(${program} PRIVATE ostiv_full ostiv_launch)
  else()
    add_executable(${program} compact/main.cpp)
    target_link_libraries(${program} PRIVATE ostiv_compact ostiv_launch)
  endif()
  target_link_options(${program} PRIVATE ${web_link_options})
  set_target_properties(${program} PROPERTIES SUFFIX ".js")
  set(page "${OSTIV_WEB_SITE_DIR}/${program}.html")
  add_custom_command(
    OUTPUT "${page}" "${OSTIV_WEB_SITE_DIR}/${program}.wasm"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE_DIR:${program}>/${program}.wasm"
            "${OSTIV_WEB_SITE_DIR}/${program}.wasm"
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PROJECT_SOURCE_DIR}/web/program.html.in
            -DPAGE_SCRIPT=${PROJECT_SOURCE_DIR}/web/page.js -DPROGRAM_SCRIPT=$<TARGET_FILE:${program}>
            -DPROGRAM=${program} -DOUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/web_page.cmake
    DEPENDS ${program} web/program.html.in web/page.js cmake/web_page.cmake
    COMMENT "Writing the page of ${program}"
    VERBATIM)
  add_custom_target(${program}_page ALL DEPENDS "${page}")
endforeach()
configure_file(web/index.html "${OSTIV_WEB_SITE_DIR}/index.html" COPYONLY)
