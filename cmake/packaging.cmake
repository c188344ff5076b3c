# Install and packages.
#   cmake --install build --prefix DIR    tools in DIR/bin, man pages in
#                                         DIR/share/man/man1, the Z80 routine
#                                         and the examples in DIR/share/quillo-tiles
#   cpack --config build/CPackConfig.cmake   a .deb and a .tar.gz (a .zip for Windows)
include(GNUInstallDirs)

set(QUILLO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quillo-tiles)

install(TARGETS compress TALVEN decompress RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/compress.1 man/TALVEN.1 man/decompress.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The decoding routine to include in a Z80 program, read when installing.
install(DIRECTORY decoder/z80/ DESTINATION ${QUILLO_DATA_DIR} OPTIONAL FILES_MATCHING PATTERN "*.asm")
install(DIRECTORY examples DESTINATION ${QUILLO_DATA_DIR} PATTERN out EXCLUDE)  # not what make left in the example
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillo-tiles)

set(CPACK_PACKAGE_NAME quillo-tiles)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Compress 8x8 tiles of Z80 assembler sources; binary tiles to source and back")
set(CPACK_PACKAGE_CONTACT "Quillo tile tools maintainers")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_PACKAGE_DESCRIPTION "Console tools for Z80 assembler programs that keep monochrome 8x8 tiles
as .db lines: compress packs them, TALVEN turns binary tiles into source,
decompress turns packed source back. With a Z80 routine that unpacks the
tiles at run time.")
# The library versions the tools need, as dpkg-shlibdeps reads them.
find_program(QUILLO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUILLO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

include(CPack)
