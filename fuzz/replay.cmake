# The committed corpora replayed by the test builds (included by tests/CMakeLists.txt): every fuzz target is also built with the project's own
# compiler, on the layer libraries and with support/replay_main.cpp for a main, and runs each input of
# fuzz/corpus/<target>/ once as the test "fuzz_replay.<target>" (label unit), in the plain and the sanitized
# build alike. Campaigns still build the targets with clang and libFuzzer (fuzz/CMakeLists.txt, scripts/fuzz).

# The targets read their input through libFuzzer's FuzzedDataProvider, a header of clang's runtime package; it is
# copied into a folder of its own, since clang's include folder holds its own versions of the standard headers.
file(GLOB provider_candidates /usr/lib/llvm-*/lib/clang/*/include/fuzzer/FuzzedDataProvider.h)
list(SORT provider_candidates)
list(POP_BACK provider_candidates fuzzed_data_provider)
if(NOT fuzzed_data_provider)
  message(FATAL_ERROR "fuzz replay: no FuzzedDataProvider.h (Debian package libclang-rt-14-dev)")
endif()
configure_file(${fuzzed_data_provider} ${CMAKE_BINARY_DIR}/fuzz_include/fuzzer/FuzzedDataProvider.h COPYONLY)

# What a target needs beyond the parsers of the layers. hiredis without its pkg-config flags: they define
# _FILE_OFFSET_BITS, which would void the precompiled header.
set(fuzz_replay_extra_redis_reply ${HIREDIS_LINK_LIBRARIES})
# The terminal target reads what its guard hands on with libvterm's own parser.
set(fuzz_replay_extra_terminal_input PkgConfig::VTERM)
# MySQL's cells read the client's structures.
set(fuzz_replay_extra_db_cells PkgConfig::MARIADB)

# The main, compiled once for all targets.
add_library(virel_fuzz_replay_main STATIC ${PROJECT_SOURCE_DIR}/fuzz/support/replay_main.cpp)
set_target_properties(virel_fuzz_replay_main PROPERTIES AUTOMOC OFF)

file(GLOB fuzz_replay_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(source IN LISTS fuzz_replay_sources)
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${stem})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz replay: ${source} has no corpus folder fuzz/corpus/${name}")
  endif()
  add_executable(fuzz_replay_${name} ${source})
  target_include_directories(fuzz_replay_${name} PRIVATE ${CMAKE_BINARY_DIR}/fuzz_include)
  target_link_libraries(fuzz_replay_${name} PRIVATE virel_fuzz_replay_main virel_test_support app_features
    ${fuzz_replay_extra_${name}})
  # The tests' precompiled header (Qt Core and the standard library), as every test executable has it.
  target_precompile_headers(fuzz_replay_${name} REUSE_FROM virel_test_pch)
  target_compile_options(fuzz_replay_${name} PRIVATE ${VIREL_TEST_PCH_OPTIONS})
  set_target_properties(fuzz_replay_${name} PROPERTIES AUTOMOC OFF
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz_replay)
  add_test(NAME fuzz_replay.${name} COMMAND fuzz_replay_${name} ${corpus})
  set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS unit TIMEOUT 300)
endforeach()
