# The icon files, made at build time from the one drawing docs/icons/ostiv.svg by
# scripts/make-icons.sh: hicolor PNG sizes and the SVG for Linux, one .ico for the .exe resources.
set(OSTIV_ICON_NAME ostiv)
set(OSTIV_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(OSTIV_ICON_SOURCE ${PROJECT_SOURCE_DIR}/docs/icons/ostiv.svg)
set(OSTIV_ICON_ICO ${OSTIV_ICON_DIR}/${OSTIV_ICON_NAME}.ico)

foreach(tool rsvg-convert icotool)
  find_program(OSTIV_${tool}_PROGRAM ${tool})
  if(NOT OSTIV_${tool}_PROGRAM)
    message(FATAL_ERROR "${tool} is missing: the icons are made with it "
                        "(librsvg2-bin, icoutils; scripts/setup.sh installs them)")
  endif()
endforeach()

add_custom_command(
  OUTPUT ${OSTIV_ICON_ICO}
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/make-icons.sh ${OSTIV_ICON_SOURCE} ${OSTIV_ICON_DIR}
          ${OSTIV_ICON_NAME}
  DEPENDS ${OSTIV_ICON_SOURCE} ${PROJECT_SOURCE_DIR}/scripts/make-icons.sh
  COMMENT "Making the icons from docs/icons/ostiv.svg"
  VERBATIM)
add_custom_target(ostiv_icons ALL DEPENDS ${OSTIV_ICON_ICO})
