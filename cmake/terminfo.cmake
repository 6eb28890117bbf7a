# The terminfo entry of the terminal CONNECT shows, compiled next to the
# binary (build/terminfo/v/varlin-h19) so that exec: shells of a built tree
# find it, and installed under share/terminfo.
find_program(TIC_PROGRAM tic REQUIRED)
set(VARLIN_TERMINFO_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/terminal/varlin-h19.terminfo)
set(VARLIN_TERMINFO_DIR ${CMAKE_BINARY_DIR}/terminfo)
add_custom_command(
  OUTPUT ${VARLIN_TERMINFO_DIR}/v/varlin-h19
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VARLIN_TERMINFO_DIR}
  COMMAND ${TIC_PROGRAM} -x -o ${VARLIN_TERMINFO_DIR} ${VARLIN_TERMINFO_SOURCE}
  DEPENDS ${VARLIN_TERMINFO_SOURCE}
  COMMENT "Compiling the varlin-h19 terminfo entry")
add_custom_target(terminfo ALL DEPENDS ${VARLIN_TERMINFO_DIR}/v/varlin-h19)

include(GNUInstallDirs)
install(DIRECTORY ${VARLIN_TERMINFO_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/terminfo)
