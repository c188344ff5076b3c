# Install and packages.
#   cmake --install build --prefix DIR    tools in DIR/bin, man pages in
#                                         DIR/share/man/man1, the Z80 routine
#                                         and the examples in DIR/share/quillo-tiles,
#                                         the C header in DIR/include and the
#                                         SDCC library in DIR/lib
#   cmake --install build --strip         the same, the binaries stripped of
#                                         their debugging information
#   cpack --config build/CPackConfig.cmake   a .deb and a .tar.gz (a .zip for
#                                         Windows), the binaries stripped
#   cmake --build build --target source_package   build/quillo-tiles-VERSION.tar.gz,
#                                         the files git tracks in the last commit
#
# Installed, the tools carry a prefix: Debian's ncompress already has a
# /usr/bin/compress and its man page, and a bare "decompress" beside it
# would be taken for its partner. In the build tree they keep their names.
include(GNUInstallDirs)

set(QUILLO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quillo-tiles)
set(QUILLO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillo-tiles)
set(QUILLO_MAINTAINER "Quillo tile tools <maintainers@quillo-tiles.org>"
    CACHE STRING "The packages' maintainer: a name and a mail address")

find_program(QUILLO_GZIP gzip REQUIRED)
set(QUILLO_PAGES)
foreach(pair compress:quillo-compress TALVEN:quillo-talven decompress:quillo-decompress quillo:quillo)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 tool)
  list(GET pair 1 installed)
  install(PROGRAMS $<TARGET_FILE:${tool}> DESTINATION ${CMAKE_INSTALL_BINDIR}
          RENAME ${installed}${CMAKE_EXECUTABLE_SUFFIX})
  # Only install(TARGETS) strips by itself (cmake --install --strip, CPack).
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\"
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${installed}${CMAKE_EXECUTABLE_SUFFIX}\")
endif()")
  set(page ${CMAKE_BINARY_DIR}/man/${installed}.1.gz)
  add_custom_command(OUTPUT ${page}
                     COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/man/${tool}.1 -DOUTPUT=${page}
                             -P ${PROJECT_SOURCE_DIR}/cmake/gzip_page.cmake
                     DEPENDS ${PROJECT_SOURCE_DIR}/man/${tool}.1 ${PROJECT_SOURCE_DIR}/cmake/gzip_page.cmake
                     VERBATIM)
  list(APPEND QUILLO_PAGES ${page})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${QUILLO_PAGES})
install(FILES ${QUILLO_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# quillo's bash completion, where bash-completion looks for it.
if(NOT WIN32)
  install(FILES ${PROJECT_BINARY_DIR}/quillo/quillo-completion.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME quillo)
endif()

# The decoding routines to include in a Z80 program, and for C programs
# built with SDCC their header, glue and the converter to sdasz80.
install(DIRECTORY decoder/z80/ DESTINATION ${QUILLO_DATA_DIR} OPTIONAL FILES_MATCHING PATTERN "*.asm"
        PATTERN "*_c.s" PATTERN "quillo_tiles.h" PATTERN "sdas_form.py")
install(DIRECTORY examples DESTINATION ${QUILLO_DATA_DIR} PATTERN out EXCLUDE)  # not what make left in the example
# The header and the SDCC library for C programs.
include(cmake/sdcc_library.cmake)
configure_file(cmake/changelog.in ${CMAKE_BINARY_DIR}/dist/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dist/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_BINARY_DIR}/dist/changelog
                           -DOUTPUT=${CMAKE_BINARY_DIR}/dist/changelog.gz -P ${PROJECT_SOURCE_DIR}/cmake/gzip_page.cmake
                   DEPENDS ${CMAKE_BINARY_DIR}/dist/changelog ${PROJECT_SOURCE_DIR}/cmake/gzip_page.cmake
                   VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/dist/changelog.gz)
install(FILES README.md cmake/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz DESTINATION ${QUILLO_DOC_DIR})
# Where the README's links lead.
install(DIRECTORY docs DESTINATION ${QUILLO_DOC_DIR} FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

set(CPACK_PACKAGE_NAME quillo-tiles)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pack monochrome 8x8 tiles for Z80 programs, with routines that unpack them")
set(CPACK_PACKAGE_CONTACT ${QUILLO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUILLO_MAINTAINER})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# GNU as for the Z80, which the installed examples assemble with, and SDCC
# for C programs, which the SDCC library and the C example are for.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binutils-z80, sdcc")
# What loads quillo's bash completion when quillo is first completed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_PACKAGE_DESCRIPTION "Tools for Z80 programs (calculator and home-computer games) whose
monochrome 8x8 tiles live in the assembler source as .db lines:
quillo-compress packs them into fewer bytes, quillo-talven turns binary
tiles into source and quillo-decompress turns packed source back.
quillo does the same for scripts and makefiles, asking nothing: it reads
tiles from source, binary or PNG pictures, writes them packed, as source,
binary or a PNG sheet, shows them in the terminal, and writes the lines of
GNU as, pasmo, z80asm, sjasmplus, spasm-ng, ASM80 or C (SDCC, gcc),
or the packed bytes alone (bin) for an assembler's incbin.
The Z80 routines that unpack the tiles at run time come as assembler
source, with a C header and an SDCC library to call them from C.")
# The library versions the tools need, as dpkg-shlibdeps reads them.
find_program(QUILLO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUILLO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

include(CPack)

# The source package: what git tracks, made by git itself, so that no build
# folder, cache or file of one's own can slip in as it does into CPack's
# copy of the whole source folder. CPack's source configuration says so
# instead of packing (cpack --config build/CPackSourceConfig.cmake, and the
# package_source target).
set(QUILLO_SOURCE_PACKAGE ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}.tar.gz)
add_custom_target(source_package
                  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                          -DNAME=${CPACK_PACKAGE_NAME}-${PROJECT_VERSION} -DOUTPUT=${QUILLO_SOURCE_PACKAGE}
                          -P ${PROJECT_SOURCE_DIR}/cmake/source_package.cmake
                  VERBATIM)
file(WRITE ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake
     "message(FATAL_ERROR \"The source package holds what git tracks: \"\n"
     "                    \"cmake --build ${CMAKE_BINARY_DIR} --target source_package\")\n")
