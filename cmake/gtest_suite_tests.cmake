# Run by CTest as it starts (through the include file of cmake/gtest_suites.cmake): writes one add_test for each
# GoogleTest suite of an executable, with the given test properties.
#
# virel_bracket_arguments(<out> <item>...): the items as arguments of a CMake command, each in brackets, so that
# none is split or expanded where the text is read again.
function(virel_bracket_arguments out)
  set(text "")
  foreach(item IN LISTS ARGN)
    string(APPEND text " [==[${item}]==]")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# virel_write_suite_tests(EXECUTABLE <executable> TESTS_FILE <tests file> [EMULATOR <program>]
#                         LIST_TIMEOUT <seconds> PROPERTIES <test properties>...)
function(virel_write_suite_tests)
  cmake_parse_arguments(ARG "" "EXECUTABLE;TESTS_FILE;EMULATOR;LIST_TIMEOUT" "PROPERTIES" ${ARGN})
  set(executable "${ARG_EXECUTABLE}")
  set(command "${executable}")
  if(ARG_EMULATOR)
    set(command "${ARG_EMULATOR}" "${executable}")
  endif()
  get_filename_component(directory "${executable}" DIRECTORY)
  execute_process(COMMAND ${command} --gtest_list_tests
    WORKING_DIRECTORY "${directory}"
    TIMEOUT ${ARG_LIST_TIMEOUT}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${executable} failed (${result}):\n${listing}\n${errors}")
  endif()

  virel_bracket_arguments(properties ${ARG_PROPERTIES})
  virel_bracket_arguments(run ${command})

  # A suite's line starts in the first column and ends with a dot (a typed suite's may add "  # TypeParam = ...");
  # its cases follow, indented. Under wine the lines end with CR LF.
  string(REPLACE "\r" "" listing "${listing}")
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.(  #.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND script
        "add_test([==[${suite}]==]${run} [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES${properties})\n")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${executable} lists no test suites:\n${listing}")
  endif()
  file(WRITE "${ARG_TESTS_FILE}" "${script}")
endfunction()
