# cmake -DSOURCE_DIR=TREE -DNAME=quillo-tiles-1.0.0 -DOUTPUT=FILE.tar.gz -P source_package.cmake:
# the files git tracks in TREE's last commit, under the folder NAME/, as
# git archive writes them (each file's time the commit's, no name or time
# in the gzip header), so that the same commit gives the same bytes. What
# lies in the tree untracked (build folders, .cache, art of one's own) or
# uncommitted is not in it.
find_program(GIT git)
if(NOT GIT)
  message(FATAL_ERROR "the source package is made by git from a git checkout, and git is not installed")
endif()
# TREE itself must be the checkout's top: git would otherwise archive a
# repository that merely holds TREE somewhere inside.
execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
if(status EQUAL 0)
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${SOURCE_DIR}" tree)
endif()
if(NOT status EQUAL 0 OR NOT top STREQUAL tree)
  message(FATAL_ERROR "${SOURCE_DIR} is no git checkout: the source package holds what git tracks, "
                      "so it is made from a clone of the sources")
endif()
execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                OUTPUT_VARIABLE changed)
if(changed)
  message(WARNING "changes not committed are not in the source package; it holds the last commit:\n${changed}")
endif()
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" archive --format=tar.gz "--prefix=${NAME}/" -o "${OUTPUT}" HEAD
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "git archive: ${status}")
endif()
message(STATUS "The source package: ${OUTPUT}")
