# quillo_worker.js: the worker's code (core_worker.js) with the core's glue
# (quillo.js) and the worker's work on bytes (worker_bytes.js) put in at
# their markers, so that all are one function whose own text starts the
# worker.
#   cmake -DGLUE=quillo.js -DWORKER=core_worker.js -DBYTES=worker_bytes.js -DOUTPUT=quillo_worker.js -P join_worker.cmake
file(READ ${GLUE} glue)
file(READ ${BYTES} bytes)
file(READ ${WORKER} worker)
foreach(marker "// @QUILLO_JS@" "// @WORKER_BYTES@")
  string(FIND "${worker}" "${marker}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${WORKER} has no ${marker} line")
  endif()
endforeach()
string(REPLACE "// @QUILLO_JS@" "${glue}" worker "${worker}")
string(REPLACE "// @WORKER_BYTES@" "${bytes}" worker "${worker}")
file(WRITE ${OUTPUT} "${worker}")
