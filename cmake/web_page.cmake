# Writes one program's page (cmake -P): the template with the page script and the program's
# JavaScript written into it, so the browser starts the program without fetching another script.
# Variables: TEMPLATE, PALETTE_SCRIPT, PAGE_SCRIPT, PROGRAM_SCRIPT, PROGRAM, OUT.
cmake_minimum_required(VERSION 3.25)
file(READ "${TEMPLATE}" html)
file(READ "${PALETTE_SCRIPT}" palette)
file(READ "${PAGE_SCRIPT}" page)
file(READ "${PROGRAM_SCRIPT}" program)
# Inside a page, "</script" would end a script early and "<!--" can keep the next one from ending.
foreach(script palette page program)
  string(TOLOWER "${${script}}" lower)
  foreach(marker "</script" "<!--")
    string(FIND "${lower}" "${marker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the ${script} script holds ${marker}, which it cannot inside a page")
    endif()
  endforeach()
endforeach()
string(REPLACE "@PROGRAM@" "${PROGRAM}" html "${html}")
string(REPLACE "@PALETTE_SCRIPT@" "${palette}" html "${html}")
string(REPLACE "@PAGE_SCRIPT@" "${page}" html "${html}")
string(REPLACE "@PROGRAM_SCRIPT@" "${program}" html "${html}")
file(WRITE "${OUT}" "${html}")
