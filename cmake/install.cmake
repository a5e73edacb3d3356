# Install rules: each program with what the desktop needs to know of it. On Linux: man page,
# desktop entry, AppStream metainfo, bash completion, icons and the licences; on Windows (the
# zip): the .exe files beside the README, the licence and the third-party notices.
include(GNUInstallDirs)

# The date of the release at the top of docs/changelog.
set(OSTIV_RELEASE_DATE 2026-12-21)
set(OSTIV_APP_ID_PREFIX org.ostiv)
set(OSTIV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/ostiv)

# Makes OUTPUT, SOURCE compressed, as Debian policy asks of man pages and changelogs; gzip -n
# keeps the file the same from build to build.
function(ostiv_gzipped target source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gz
    COMMAND gzip -9n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

foreach(program ostiv23 ostiv)
  if(NOT TARGET ${program})
    continue()
  endif()
  if(WIN32)
    # The zip holds the .exe files at its top, to run from wherever it is unpacked.
    install(TARGETS ${program} RUNTIME DESTINATION .)
    continue()
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(app_id ${OSTIV_APP_ID_PREFIX}.${program})
  set(man_gz ${CMAKE_BINARY_DIR}/gz/${program}.1.gz)
  ostiv_gzipped(${program}_man ${PROJECT_SOURCE_DIR}/docs/${program}.1 ${man_gz})
  install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/${app_id}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${app_id}.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/metainfo/${app_id}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/metainfo/${app_id}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # bash-completion loads a command's completion from the file named after it.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/ostiv.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

if(TARGET ostiv_icons AND NOT WIN32)
  install(DIRECTORY ${OSTIV_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

if(WIN32)
  # Text files with names and line ends every Windows editor opens: copied as they are (no
  # variables replaced), each line ended with CR LF.
  function(ostiv_copy_crlf from to)
    file(READ ${from} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${to} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${from})
  endfunction()
  # The README is one for Windows users, not the developers' README.md.
  configure_file(${PROJECT_SOURCE_DIR}/windows/README.txt.in ${CMAKE_BINARY_DIR}/zip/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/zip/README.txt DESTINATION .)
  foreach(doc LICENSE:LICENSE.txt docs/THIRD-PARTY.md:THIRD-PARTY.txt)
    string(REPLACE ":" ";" pair ${doc})
    list(GET pair 0 from)
    list(GET pair 1 to)
    ostiv_copy_crlf(${PROJECT_SOURCE_DIR}/${from} ${CMAKE_BINARY_DIR}/zip/${to})
    install(FILES ${CMAKE_BINARY_DIR}/zip/${to} DESTINATION .)
  endforeach()
  # The licence texts of the fonts embedded in the executables travel with them, with Windows
  # line ends like the other texts.
  file(GLOB font_licences LIST_DIRECTORIES false
       ${PROJECT_SOURCE_DIR}/windows/fonts/*LICEN[CS]E* ${PROJECT_SOURCE_DIR}/windows/fonts/OFL*
       ${PROJECT_SOURCE_DIR}/windows/fonts/COPYING* ${PROJECT_SOURCE_DIR}/windows/fonts/*.txt)
  list(REMOVE_DUPLICATES font_licences)
  foreach(licence IN LISTS font_licences)
    get_filename_component(name ${licence} NAME)
    ostiv_copy_crlf(${licence} ${CMAKE_BINARY_DIR}/zip/fonts/${name})
    install(FILES ${CMAKE_BINARY_DIR}/zip/fonts/${name} DESTINATION fonts)
  endforeach()
else()
  # The licences in one file, as Debian keeps them: the project's own, then the third-party list.
  set(copyright ${CMAKE_BINARY_DIR}/copyright)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE ostiv_license)
  file(READ ${PROJECT_SOURCE_DIR}/docs/THIRD-PARTY.md ostiv_third_party)
  file(WRITE ${copyright}
       "ostiv23 and ostiv, display test screens\n\n${ostiv_license}\n\n${ostiv_third_party}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/docs/THIRD-PARTY.md)
  install(FILES ${copyright} DESTINATION ${OSTIV_DOC_DIR})
  set(changelog_gz ${CMAKE_BINARY_DIR}/gz/changelog.gz)
  ostiv_gzipped(ostiv_changelog ${PROJECT_SOURCE_DIR}/docs/changelog ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${OSTIV_DOC_DIR})
endif()
