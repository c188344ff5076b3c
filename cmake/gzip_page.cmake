# cmake -DINPUT=PAGE -DOUTPUT=PAGE.gz -P gzip_page.cmake: the page at the
# highest compression, with no name or time stamp in it, as Debian asks.
# Ninja makes an output's folder by itself, Make does not.
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND gzip -9 -n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip ${INPUT}: ${status}")
endif()
