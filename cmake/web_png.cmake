# libspng and zlib for the page (cmake --preset web): compiled to
# WebAssembly from Debian's own source packages, which .ci/install-packages
# unpacks into .cache/web-src. docs/web.md says why not Emscripten's ports
# or the browser's own PNG decoder.
set(QUILLO_WEB_SOURCES ${PROJECT_SOURCE_DIR}/.cache/web-src CACHE PATH
    "Debian's libspng and zlib sources, unpacked (apt-get source libspng zlib)")
file(GLOB zlib_dir LIST_DIRECTORIES true ${QUILLO_WEB_SOURCES}/zlib-*/zlib.h)
file(GLOB spng_dir LIST_DIRECTORIES true ${QUILLO_WEB_SOURCES}/libspng-*/spng/spng.h)
get_filename_component(zlib_dir "${zlib_dir}" DIRECTORY)
get_filename_component(spng_dir "${spng_dir}" DIRECTORY)
get_filename_component(spng_dir "${spng_dir}" DIRECTORY)
if(NOT IS_DIRECTORY "${zlib_dir}" OR NOT IS_DIRECTORY "${spng_dir}")
  message(FATAL_ERROR "No libspng and zlib sources in ${QUILLO_WEB_SOURCES}: run .ci/install-packages")
endif()
enable_language(C)
set(zlib_sources adler32.c compress.c crc32.c deflate.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c)
list(TRANSFORM zlib_sources PREPEND ${zlib_dir}/)
add_library(web_zlib STATIC ${zlib_sources})
target_include_directories(web_zlib SYSTEM PUBLIC ${zlib_dir})
add_library(web_spng STATIC ${spng_dir}/spng/spng.c)
target_include_directories(web_spng SYSTEM PUBLIC ${spng_dir}/spng)
target_compile_definitions(web_spng PUBLIC SPNG_STATIC)
target_link_libraries(web_spng PUBLIC web_zlib)
# Their own code, built as their makers build it: our warnings are not theirs.
set_target_properties(web_zlib web_spng PROPERTIES COMPILE_OPTIONS "-w")
