# What a technician's machine gets: the man pages, gzipped as Debian keeps
# them, and the Debian package of the installed tree (tools/package).

find_program(ORVICAL_GZIP gzip REQUIRED)
set(ORVICAL_MAN_PAGES)
foreach(page orvical orvical-sim)
  set(source ${CMAKE_SOURCE_DIR}/docs/man/${page}.1)
  set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "'${ORVICAL_GZIP}' -9 -n -c '${source}' > '${output}'"
    DEPENDS ${source}
    COMMENT "Man page ${page}(1)"
    VERBATIM)
  list(APPEND ORVICAL_MAN_PAGES ${output})
endforeach()
add_custom_target(orvical_man_pages ALL DEPENDS ${ORVICAL_MAN_PAGES})
install(FILES ${ORVICAL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvical)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ORVICAL developers <orvical@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "touch screen configuration and diagnostic utility")
set(CPACK_PACKAGE_DESCRIPTION
  "ORVICAL finds the controller of a touch screen on a serial port, a USB
serial adapter or the PS/2 mouse port, identifies it, calibrates the screen,
edits and restores the controller's parameters, chooses its operating
frequency and runs display and touch tests, in a text terminal or
unattended. orvical-sim serves a simulated controller on a pseudo-terminal.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The shared libraries the programs link (C and C++ run-times, FreeType,
# libpng, zlib, SDL once it is linked) come from dpkg-shlibdeps. Declared by
# hand: SDL for the window display, and the console font of the graphics
# library's built-in text, which the program reads at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, console-data")
include(CPack)
