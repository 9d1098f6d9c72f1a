# Unit tests for Windows: GoogleTest built from its sources with the cross
# compiler, and each test program run under Wine as one CTest entry (a Wine
# start per test case would make the suite slow).

set(gtest_disable_pthreads ON CACHE BOOL "Windows threads, not pthreads" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own code (it names its targets GTest::gtest and
# GTest::gtest_main) is not held to the project's warning options.
set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "")

# The Wine prefixes of this build tree, made before the tests that need
# them: one for programs that need no display, run side by side, and one
# for those that run on an X display of their own, one at a time (a Wine
# session stays bound to the display it started on).
set(KANARO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(KANARO_DISPLAY_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix-display)
add_test(NAME windows.wine_prefix
  COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-run.sh ${KANARO_WINE_PREFIX} cmd /c exit 0)
add_test(NAME windows.wine_display_prefix
  COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-run.sh ${KANARO_DISPLAY_PREFIX} cmd /c exit 0)
set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
set_tests_properties(windows.wine_display_prefix PROPERTIES FIXTURES_SETUP wine_display_prefix TIMEOUT 300)

# kanaro_display_test(TEST): TEST runs on a display, in the display prefix.
function(kanaro_display_test test)
  set_tests_properties(${test} PROPERTIES
    FIXTURES_REQUIRED wine_display_prefix RESOURCE_LOCK wine_display TIMEOUT 600)
endfunction()

# kanaro_wine_test(TARGET [ARGUMENT...]): runs the test program TARGET under
# Wine, all its test cases at once.
function(kanaro_wine_test target)
  add_test(NAME windows.${target} COMMAND ${target} ${ARGN})
  set_tests_properties(windows.${target} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 1200)
endfunction()
