# The Z80 routines for C programs built with SDCC, as a library that
# `sdcc -mz80 main.c -l quillo_tiles.lib` links: each routine's sdasz80
# form (made from its one source by decoder/z80/sdas_form.py) and its C
# glue, put together by sdar, so that a program takes only the routines it
# calls. Built where SDCC and Python are found (CI has them); installed as
# lib/quillo_tiles.lib beside include/quillo_tiles.h.
set(QUILLO_Z80_ROUTINES decode_tiles decode_tiles_fast decode_tile_at decode_tile_at_small decode_tiles_from
    decode_tiles_zx decode_tiles_to_port decode_tiles_or decode_tiles_xor)
find_package(Python3 COMPONENTS Interpreter)
find_program(QUILLO_SDASZ80 sdasz80)
find_program(QUILLO_SDAR sdar)
if(DEFINED ENV{CI} AND NOT WIN32 AND (NOT QUILLO_SDASZ80 OR NOT QUILLO_SDAR OR NOT Python3_Interpreter_FOUND))
  message(FATAL_ERROR "sdcc or python3 not found: lib/quillo_tiles.lib cannot be built")
endif()
if(QUILLO_SDASZ80 AND QUILLO_SDAR AND Python3_Interpreter_FOUND AND NOT WIN32)
  set(source_dir ${PROJECT_SOURCE_DIR}/decoder/z80)
  set(out_dir ${CMAKE_BINARY_DIR}/z80_library)
  set(members)
  foreach(routine ${QUILLO_Z80_ROUTINES})
    add_custom_command(
      OUTPUT ${out_dir}/${routine}.rel
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${Python3_EXECUTABLE} ${source_dir}/sdas_form.py ${source_dir}/${routine}.asm ${out_dir}/${routine}.s
      COMMAND ${QUILLO_SDASZ80} -o ${out_dir}/${routine}.rel ${out_dir}/${routine}.s
      DEPENDS ${source_dir}/${routine}.asm ${source_dir}/sdas_form.py
      COMMENT "The sdasz80 form of ${routine}.asm, for the SDCC library")
    add_custom_command(
      OUTPUT ${out_dir}/${routine}_c.rel
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${QUILLO_SDASZ80} -o ${out_dir}/${routine}_c.rel ${source_dir}/${routine}_c.s
      DEPENDS ${source_dir}/${routine}_c.s
      COMMENT "The C glue of ${routine}, for the SDCC library")
    list(APPEND members ${out_dir}/${routine}.rel ${out_dir}/${routine}_c.rel)
  endforeach()
  set(QUILLO_SDCC_LIBRARY ${out_dir}/quillo_tiles.lib)
  add_custom_command(
    OUTPUT ${QUILLO_SDCC_LIBRARY}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${QUILLO_SDCC_LIBRARY}
    COMMAND ${QUILLO_SDAR} -rc ${QUILLO_SDCC_LIBRARY} ${members}
    DEPENDS ${members}
    COMMENT "The SDCC library quillo_tiles.lib")
  add_custom_target(quillo_tiles_lib ALL DEPENDS ${QUILLO_SDCC_LIBRARY})
  install(FILES ${QUILLO_SDCC_LIBRARY} DESTINATION lib)
  # lintian takes any archive in lib/ for the host's.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME quillo-tiles)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/decoder/z80/quillo_tiles.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
