# Install rules: each program with its man page and desktop entry. The compact edition joins in
# when its target is part of the build.
include(GNUInstallDirs)

foreach(program ostiv23 ostiv)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(NOT WIN32)
      install(FILES ${PROJECT_SOURCE_DIR}/docs/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
      install(FILES ${PROJECT_SOURCE_DIR}/docs/${program}.desktop
              DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    endif()
  endif()
endforeach()
