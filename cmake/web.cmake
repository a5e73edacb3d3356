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

add_library(ostiv_launch STATIC app/launch_web.cpp "${OSTIV_GLYPH_TABLE}")
target_link_libraries(ostiv_launch PUBLIC ostiv_app PRIVATE ostiv_platform_web)

# Asyncify instruments every function that may be on the stack when the program waits for the
# browser. Its analysis must assume that any call through a pointer, and any call that may throw
# (emscripten's exceptions go through JavaScript), may lead there, which would instrument nearly
# everything. web/asyncify_remove.txt names what never waits, whatever it calls: the drawing,
# frame, compositor and text code, core's readouts, and the allocator, formatting and containers
# under them. Never instrumenting them makes the program a fifth smaller and its start faster.
# A name there that can wait breaks the program, so the tests also load a checked build
# (target `checked_site`, in the folder beside the site), whose Asyncify assertions stop the
# program where a wait begins inside code that is not instrumented.
set(web_link_options
  -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=1048576
  "-sASYNCIFY_IMPORTS=['ostiv_wait_frame','ostiv_wait_event','ostiv_wait_size']"
  -sASYNCIFY_REMOVE=@${PROJECT_SOURCE_DIR}/web/asyncify_remove.txt
  -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=8388608
  -sENVIRONMENT=web -sEXIT_RUNTIME=0 -sFILESYSTEM=0)
set(OSTIV_WEB_CHECKED_SITE_DIR "${OSTIV_WEB_SITE_DIR}-checked" CACHE PATH
    "Folder the checked build's site is written to")

# Writes `program`'s page into `site` and names it in `pages`: the page's scripts (its key palette
# and the rest) and the program's JavaScript go into the page, so no script fetch delays the
# start, and the page script compiles the WebAssembly beside it from its first line.
function(ostiv_web_page target program site pages)
  set(page "${site}/${program}.html")
  add_custom_command(
    OUTPUT "${page}" "${site}/${program}.wasm"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE_DIR:${target}>/${program}.wasm"
            "${site}/${program}.wasm"
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PROJECT_SOURCE_DIR}/web/program.html.in
            -DPALETTE_SCRIPT=${PROJECT_SOURCE_DIR}/web/palette.js
            -DPAGE_SCRIPT=${PROJECT_SOURCE_DIR}/web/page.js -DPROGRAM_SCRIPT=$<TARGET_FILE:${target}>
            -DPROGRAM=${program} -DOUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/web_page.cmake
    DEPENDS ${target} web/program.html.in web/palette.js web/page.js cmake/web_page.cmake
    COMMENT "Writing the page of ${target}"
    VERBATIM)
  set(${pages} ${${pages}} "${page}" PARENT_SCOPE)
endfunction()

foreach(program ostiv23 ostiv)
  if(program STREQUAL "ostiv23")
    set(sources full/main.cpp)
    set(libraries ostiv_full ostiv_launch)
  else()
    set(sources compact/main.cpp)
    set(libraries ostiv_compact ostiv_launch)
  endif()
  add_executable(${program} ${sources})
  # The same program with emscripten's assertions, Asyncify's among them; built for the tests only.
  add_executable(${program}_checked EXCLUDE_FROM_ALL ${sources})
  target_link_options(${program}_checked PRIVATE -sASSERTIONS=1)
  set_target_properties(${program}_checked PROPERTIES OUTPUT_NAME ${program}
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/checked")
  foreach(target ${program} ${program}_checked)
    target_link_libraries(${target} PRIVATE ${libraries})
    target_link_options(${target} PRIVATE ${web_link_options})
    set_target_properties(${target} PROPERTIES SUFFIX ".js"
      LINK_DEPENDS "${PROJECT_SOURCE_DIR}/web/asyncify_remove.txt")
  endforeach()
  ostiv_web_page(${program} ${program} "${OSTIV_WEB_SITE_DIR}" site_pages)
  ostiv_web_page(${program}_checked ${program} "${OSTIV_WEB_CHECKED_SITE_DIR}" checked_pages)
endforeach()
add_custom_target(site ALL DEPENDS ${site_pages})
add_custom_target(checked_site DEPENDS ${checked_pages})
# Beside the pages: the icon (made from the one drawing), the licence, the third-party notices
# and the fonts' licence, whose glyphs the pages carry.
include(cmake/icons.cmake)
foreach(site "${OSTIV_WEB_SITE_DIR}" "${OSTIV_WEB_CHECKED_SITE_DIR}")
  configure_file(web/index.html "${site}/index.html" COPYONLY)
  configure_file(docs/icons/ostiv.svg "${site}/favicon.svg" COPYONLY)
  configure_file(LICENSE "${site}/LICENSE.txt" COPYONLY)
  configure_file(docs/THIRD-PARTY.md "${site}/THIRD-PARTY.txt" COPYONLY)
  configure_file(windows/fonts/OFL.txt "${site}/OFL.txt" COPYONLY)
  add_custom_command(OUTPUT "${site}/favicon.ico"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OSTIV_ICON_ICO} "${site}/favicon.ico"
    DEPENDS ${OSTIV_ICON_ICO} VERBATIM)
  list(APPEND site_icons "${site}/favicon.ico")
endforeach()
add_custom_target(site_icons ALL DEPENDS ${site_icons})
# The icons are made by ostiv_icons alone: without the order, make would run their command for
# this target too, at the same time, into the same folder.
add_dependencies(site_icons ostiv_icons)
