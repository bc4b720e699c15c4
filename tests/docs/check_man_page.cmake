# The manual page must format without a single groff warning, and its NAME section must be
# readable by man-db's indexer, so that whatis and apropos find the command.
# Usage: cmake -DMAN_PAGE=<file> -P check_man_page.cmake

find_program(GROFF groff)
if(NOT GROFF)
  message("SKIPPED: groff is not installed, the manual page was not checked")
  return()
endif()

execute_process(COMMAND ${GROFF} -man -ww -z ${MAN_PAGE}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT "${output}${errors}" STREQUAL "")
  message(FATAL_ERROR "groff -man -ww -z ${MAN_PAGE} (exit ${result}):\n${output}${errors}")
endif()

find_program(LEXGROG lexgrog)
if(LEXGROG)
  execute_process(COMMAND ${LEXGROG} ${MAN_PAGE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR NOT output MATCHES "\"kestralo - [^\"]+\"")
    message(FATAL_ERROR "lexgrog cannot read the NAME section (exit ${result}):\n"
                        "${output}${errors}")
  endif()
else()
  message("lexgrog (man-db) is not installed: the NAME section was not checked")
endif()
