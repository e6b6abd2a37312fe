# Run by CTest as it starts (through the include file of cmake/gtest_suites.cmake): writes one add_test for each
# GoogleTest suite of an executable, with the given test properties.
#
# virel_write_suite_tests(<executable> <tests file> <test properties>...)
function(virel_write_suite_tests executable tests_file)
  get_filename_component(directory "${executable}" DIRECTORY)
  # A sanitized executable on a machine busy with other tests may take a while to start.
  execute_process(COMMAND "${executable}" --gtest_list_tests
    WORKING_DIRECTORY "${directory}"
    TIMEOUT 300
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
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.(  #.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND script
        "add_test([==[${suite}]==] [==[${executable}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES${properties})\n")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${executable} lists no test suites:\n${listing}")
  endif()
  file(WRITE "${tests_file}" "${script}")
endfunction()
