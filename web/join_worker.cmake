# quillo_worker.js: the worker's code (core_worker.js) with the core's glue
# (quillo.js) put in at its marker, so that both are one function whose own
# text starts the worker.
#   cmake -DGLUE=quillo.js -DWORKER=core_worker.js -DOUTPUT=quillo_worker.js -P join_worker.cmake
file(READ ${GLUE} glue)
file(READ ${WORKER} worker)
string(FIND "${worker}" "// @QUILLO_JS@" marker)
if(marker LESS 0)
  message(FATAL_ERROR "${WORKER} has no // @QUILLO_JS@ line for the glue")
endif()
string(REPLACE "// @QUILLO_JS@" "${glue}" worker "${worker}")
file(WRITE ${OUTPUT} "${worker}")
