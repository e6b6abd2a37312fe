# Run by CTest as it starts (through the include file that virel_windows_test writes): lists the GoogleTest
# suites of a test program under wine and writes one add_test for each, which runs the program under wine with
# --gtest_filter=<Suite>.* and the given test properties. As the Linux build's cmake/gtest_suite_tests.cmake,
# but through the emulator, and wine ends the listing's lines with CR LF.
#
# virel_write_windows_suite_tests(<emulator> <executable> <working directory> <tests file> <test properties>...)
function(virel_write_windows_suite_tests emulator executable working_directory tests_file)
  get_filename_component(directory "${executable}" DIRECTORY)
  execute_process(COMMAND "${emulator}" "${executable}" --gtest_list_tests
    WORKING_DIRECTORY "${directory}"
    TIMEOUT 120
    RESULT_VARIABLE result
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${executable} failed (${result}):\n${listing}\n${errors}")
  endif()

  set(properties "")
  foreach(item IN LISTS ARGN)
    string(APPEND properties " [==[${item}]==]")
  endforeach()

  # A suite's line starts in the first column and ends with a dot (a typed suite's may add "  # TypeParam = ...");
  # its cases follow, indented.
  string(REPLACE "\r" "" listing "${listing}")
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.(  #.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND script
        "add_test([==[${suite}]==] [==[${emulator}]==] [==[${executable}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${working_directory}]==]"
        "${properties})\n")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${executable} lists no test suites:\n${listing}")
  endif()
  file(WRITE "${tests_file}" "${script}")
endfunction()
