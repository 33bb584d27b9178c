# linkchk's bash completion, written at build time by a program that reads the
# table of options, so that a new option is completed without another edit.
# The Linux build only: the Windows one installs no completion, and the program
# must run on the build machine.
add_executable(linkchk_completion src/app/bash_completion.cpp)
target_link_libraries(linkchk_completion PRIVATE linkchk_cli)
linkchk_warnings(linkchk_completion)
set(LINKCHK_COMPLETION ${CMAKE_BINARY_DIR}/linkchk.bash-completion)
add_custom_command(OUTPUT ${LINKCHK_COMPLETION}
  COMMAND linkchk_completion ${LINKCHK_COMPLETION}
  DEPENDS linkchk_completion)
add_custom_target(completion ALL DEPENDS ${LINKCHK_COMPLETION})
# As with the manual page: building the program builds what its install takes.
add_dependencies(linkchk completion)
install(FILES ${LINKCHK_COMPLETION} DESTINATION share/bash-completion/completions RENAME linkchk)
