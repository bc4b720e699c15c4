# Installs the build into an empty prefix and checks the layout that users and packagers
# rely on: the program in bin/, the manual page in share/man/man1/, and an installed
# program that runs.
# Usage: cmake -DBUILD_DIR=<build> -DPREFIX=<empty dir> [-DCONFIG=<config>] -P check_install.cmake

file(REMOVE_RECURSE ${PREFIX})
set(config_args)
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} ${config_args}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (exit ${result}):\n${output}${errors}")
endif()

foreach(installed bin/kestralo share/man/man1/kestralo.1)
  if(NOT EXISTS ${PREFIX}/${installed})
    message(FATAL_ERROR "cmake --install did not install ${installed}:\n${output}")
  endif()
endforeach()

# Without arguments the program shows its help screen and succeeds.
execute_process(COMMAND ${PREFIX}/bin/kestralo
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT output MATCHES "KESTRALO <filespec>")
  message(FATAL_ERROR "the installed program did not show its help (exit ${result}):\n"
                      "${output}${errors}")
endif()
file(REMOVE_RECURSE ${PREFIX})
