# Checks TestPrelude.cmake on the folders under fixtures/prelude: the headers it collects, and the
# test file it refuses. Usage: cmake -DWORK_DIR=<scratch folder> -P TestPreludeTests.cmake

set(script ${CMAKE_CURRENT_LIST_DIR}/TestPrelude.cmake)
set(fixtures ${CMAKE_CURRENT_LIST_DIR}/fixtures/prelude)
file(MAKE_DIRECTORY ${WORK_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${fixtures}/wrapped -DOUTPUT=${WORK_DIR}/wrapped.h
                        -P ${script}
                RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the prelude of a folder of wrapped test files failed: ${error}")
endif()
file(STRINGS ${WORK_DIR}/wrapped.h includes REGEX "^#include")
# Files in path order; each header once; one named relative to its file by its full path.
set(expected
  "#include \"${fixtures}/wrapped/Local.h\""
  "#include <QString>"
  "#include <vector>"
  "#include \"Models/Json.h\"")
if(NOT includes STREQUAL expected)
  message(FATAL_ERROR "prelude includes\n  ${includes}\nexpected\n  ${expected}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${fixtures}/unwrapped -DOUTPUT=${WORK_DIR}/unwrapped.h
                        -P ${script}
                RESULT_VARIABLE result ERROR_VARIABLE error)
if(result EQUAL 0 OR NOT error MATCHES "namespace loose_tests {")
  message(FATAL_ERROR "a test file outside its namespace was accepted: ${result} ${error}")
endif()
message(STATUS "prelude checks passed")
