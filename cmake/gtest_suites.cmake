# One CTest test for each GoogleTest suite of a test executable: "<Suite>" runs the executable with
# --gtest_filter=<Suite>.*, so a suite's cases share one process. A process of its own for every case had cost
# more than the cases themselves: a test process loads the layers, Qt and, in the sanitized build, the
# sanitizers' runtime, and LeakSanitizer scans its heap when it ends (0.15 s plain and 0.6 s sanitized of every
# case, most of the sanitized suite's time on two cores). The suites are listed when CTest starts, from the
# executable as built (as gtest_discover_tests's PRE_TEST mode does), by cmake/gtest_suite_tests.cmake.
#
# virel_add_gtest_suites(<target> [EMULATOR <program>] [LIST_TIMEOUT <seconds>] PROPERTIES <test properties>...)
# EMULATOR runs the executable, for its listing and its tests (wine for the Windows build).
include(${CMAKE_CURRENT_LIST_DIR}/gtest_suite_tests.cmake)
function(virel_add_gtest_suites target)
  cmake_parse_arguments(ARG "" "EMULATOR;LIST_TIMEOUT" "PROPERTIES" ${ARGN})
  if(NOT ARG_LIST_TIMEOUT)
    # A sanitized executable on a machine busy with other tests may take a while to start.
    set(ARG_LIST_TIMEOUT 300)
  endif()
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  # The properties as arguments of the script's call.
  virel_bracket_arguments(properties ${ARG_PROPERTIES})
  file(GENERATE OUTPUT "${include_file}" CONTENT
"# Generated: lists the suites of ${target} whenever the executable is newer than the list.
set(executable [==[$<TARGET_FILE:${target}>]==])
set(tests_file [==[${tests_file}]==])
if(NOT EXISTS \"\${tests_file}\" OR \"\${executable}\" IS_NEWER_THAN \"\${tests_file}\")
  include([==[${PROJECT_SOURCE_DIR}/cmake/gtest_suite_tests.cmake]==])
  virel_write_suite_tests(EXECUTABLE \"\${executable}\" TESTS_FILE \"\${tests_file}\"
    EMULATOR [==[${ARG_EMULATOR}]==] LIST_TIMEOUT ${ARG_LIST_TIMEOUT} PROPERTIES${properties})
endif()
include(\"\${tests_file}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
