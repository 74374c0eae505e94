# Writes the prelude of one test executable: every header that any of its source files includes,
# in one header that each of its units includes first (-include).
#
# The test executables are compiled in batches, several source files to one unit. Without a
# prelude, a file whose own includes lack a header would still compile in its batch when a file
# before it included that header, and break once compiled alone or in another batch. With it,
# each file sees the same headers however it is compiled.
#
# Also checks that each test file keeps its helpers and tests in a namespace named after it: files
# of one batch must not see one another's helpers, or a call could quietly pick a neighbour's
# overload.
#
# Usage: cmake -DSOURCE_DIR=<module folder> -DOUTPUT=<prelude.h> -P TestPrelude.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/TestFileRules.cmake)

# In path order: CMake sorts what it globs.
file(GLOB_RECURSE sources ${SOURCE_DIR}/*.cpp)

set(lines "// Generated from the #include lines of ${SOURCE_DIR}/*.cpp: do not edit.\n#pragma once\n")
set(seen "")
foreach(source IN LISTS sources)
  get_filename_component(folder ${source} DIRECTORY)
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(include IN LISTS includes)
    string(REGEX MATCH "(<[^>]*>|\"[^\"]*\")" target "${include}")
    # A header named relative to its includer is named by its full path here.
    if(target MATCHES "^\"(.*)\"$")
      if(EXISTS "${folder}/${CMAKE_MATCH_1}")
        set(target "\"${folder}/${CMAKE_MATCH_1}\"")
      endif()
    endif()
    if(NOT target IN_LIST seen)
      list(APPEND seen "${target}")
      string(APPEND lines "#include ${target}\n")
    endif()
  endforeach()

  file(STRINGS ${source} tests REGEX "${QUELT_TEST_CASE_REGEX}")
  if(tests)
    get_filename_component(stem ${source} NAME_WE)
    string(REGEX REPLACE "([A-Z]+)([A-Z][a-z])" "\\1_\\2" name "${stem}")
    string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" name "${name}")
    string(TOLOWER "${name}" name)
    file(STRINGS ${source} opening REGEX "^namespace ${name} {")
    if(NOT opening)
      message(FATAL_ERROR "${source}: a test file keeps its helpers and tests inside "
                          "\"namespace ${name} {\" (named after the file), so that the files "
                          "compiled together in one batch do not see one another's helpers.")
    endif()
  endif()
endforeach()

# Rewritten only when it changes, so that touching a test file rebuilds that file alone.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
endif()
if(NOT previous STREQUAL lines)
  file(WRITE ${OUTPUT} "${lines}")
endif()
