# The terminfo entries of the terminals CONNECT shows, compiled next to the
# binary (build/terminfo/v/varlin-h19 and varlin-vt102-color) so that exec: shells
# of a built tree find them, and installed under share/terminfo.
find_program(TIC_PROGRAM tic REQUIRED)
set(VARLIN_TERMINFO_DIR ${CMAKE_BINARY_DIR}/terminfo)
set(VARLIN_TERMINFO_OUTPUTS)
foreach(entry varlin-h19 varlin-vt102-color)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/src/terminal/${entry}.terminfo)
  add_custom_command(
    OUTPUT ${VARLIN_TERMINFO_DIR}/v/${entry}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VARLIN_TERMINFO_DIR}
    COMMAND ${TIC_PROGRAM} -x -o ${VARLIN_TERMINFO_DIR} ${source}
    DEPENDS ${source}
    COMMENT "Compiling the ${entry} terminfo entry")
  list(APPEND VARLIN_TERMINFO_OUTPUTS ${VARLIN_TERMINFO_DIR}/v/${entry})
endforeach()
add_custom_target(terminfo ALL DEPENDS ${VARLIN_TERMINFO_OUTPUTS})

include(GNUInstallDirs)
install(DIRECTORY ${VARLIN_TERMINFO_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/terminfo)
