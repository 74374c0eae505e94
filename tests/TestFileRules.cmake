# What makes a source file a test file: a line that starts a test case. Such files are batched and
# must keep their contents in a namespace named after them (TestPrelude.cmake checks it).
set(QUELT_TEST_CASE_REGEX "^[ \t]*TEST(_F|_P)?\\(")
