# quillo_add_test(NAME SOURCES file... [LIBRARIES lib...] [TOOLS tool...]
#                 [DEFINITIONS def...] [DISCOVERY_TIMEOUT seconds])
#
# One GoogleTest binary and its cases in ctest. Each tool named in TOOLS is
# built first and its path reaches the code as QUILLO_<TOOL>_BINARY (upper
# case), the one spelling every test uses.
function(quillo_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISCOVERY_TIMEOUT" "SOURCES;LIBRARIES;TOOLS;DEFINITIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quillo_add_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  foreach(tool ${arg_TOOLS})
    string(TOUPPER ${tool} macro)
    target_compile_definitions(${name} PRIVATE QUILLO_${macro}_BINARY="$<TARGET_FILE:${tool}>")
    add_dependencies(${name} ${tool})
  endforeach()
  if(arg_DISCOVERY_TIMEOUT)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT})
  else()
    gtest_discover_tests(${name})
  endif()
endfunction()
