# Helpers that turn a component's tests/, bench/ and fuzz/ folders into targets.
# Each file is a program of its own, so one broken test file never blocks the others
# and a change rebuilds only the programs that include it.

include(GoogleTest)

# Nothing here makes a target without BUILD_TESTING. Tests carry no time-out of their own:
# the test command gives every build its per-test limit.

# The environment file of the server stand-in (tests/server) during a ctest run: a fixed
# path in the build tree, handed to every test as PELLORA_STANDIN_ENV.
set(PELLORA_STANDIN_ENV ${CMAKE_BINARY_DIR}/tests/server/stand-in.env)

# pellora_add_tests(<component> LIBS <libs...> [FIXTURES <fixture> [FOR <patterns...>]])
# Every *_test.cpp under tests/ (in subfolders too) becomes <component>_<name> linked with
# gtest_main; sources in tests/support/ form a static helper library linked into each.
# FIXTURES makes the tests require a ctest fixture (such as "server", the stand-in, which
# ctest then starts once for the run); FOR limits that to the test files whose names
# (without _test.cpp) match one of the wildcard patterns.
function(pellora_add_tests component)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "FIXTURES" "LIBS;FOR" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  set(support_lib "")
  if(support)
    set(support_lib ${component}_test_support)
    add_library(${support_lib} STATIC ${support})
    target_include_directories(${support_lib} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${support_lib} PUBLIC ${ARG_LIBS} GTest::gtest GTest::gmock)
    # The helpers' headers find the test folder and Python as the tests do.
    target_compile_definitions(${support_lib} PRIVATE
      TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
      TEST_PYTHON="/usr/bin/python3")
  endif()
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(target ${component}_${name})
    add_executable(${target} ${src})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${support_lib} ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${target} PRIVATE
      TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
      TEST_PYTHON="/usr/bin/python3")
    set(fixture_properties "")
    if(ARG_FIXTURES)
      set(wanted FALSE)
      if(NOT ARG_FOR)
        set(wanted TRUE)
      endif()
      foreach(pattern ${ARG_FOR})
        string(REPLACE "*" ".*" pattern "${pattern}")
        if("${name}" MATCHES "^${pattern}_test$")
          set(wanted TRUE)
        endif()
      endforeach()
      if(wanted)
        set(fixture_properties FIXTURES_REQUIRED ${ARG_FIXTURES})
      endif()
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${component}
        ENVIRONMENT PELLORA_STANDIN_ENV=${PELLORA_STANDIN_ENV} ${fixture_properties})
  endforeach()
endfunction()

# pellora_add_benchmarks(<component> LIBS <libs...>)
# Every bench/*_bench.cpp becomes a Google Benchmark program (built, never run as a test).
function(pellora_add_benchmarks component)
  if(NOT PELLORA_BENCH OR NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*_bench.cpp)
  foreach(src ${benches})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${component}_${name} ${src})
    target_link_libraries(${component}_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      # Numbers from an unoptimised build say nothing.
      target_compile_options(${component}_${name} PRIVATE -O2)
    endif()
  endforeach()
endfunction()

# pellora_add_fuzzers(<component> LIBS <libs...>)
# Every fuzz/*_fuzz.cpp becomes a libFuzzer program; ctest runs each for a bounded
# number of inputs, starting from fuzz/corpus/<name>/ when that folder exists. A target whose
# inputs are dear runs fewer: set PELLORA_FUZZ_RUNS_<name> (e.g. PELLORA_FUZZ_RUNS_foo_fuzz)
# before the call.
set(PELLORA_FUZZ_RUNS 20000 CACHE STRING "Inputs each fuzz target runs under ctest")
function(pellora_add_fuzzers component)
  if(NOT PELLORA_FUZZ OR NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(src ${fuzzers})
    get_filename_component(name ${src} NAME_WE)
    set(target ${component}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
    set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz-work/${name})
    file(MAKE_DIRECTORY ${work})
    if(EXISTS ${corpus})
      set(dirs ${work} ${corpus})
    else()
      set(dirs ${work})
    endif()
    set(runs ${PELLORA_FUZZ_RUNS})
    if(DEFINED PELLORA_FUZZ_RUNS_${name} AND PELLORA_FUZZ_RUNS_${name} LESS runs)
      set(runs ${PELLORA_FUZZ_RUNS_${name}})
    endif()
    add_test(NAME ${target}
      COMMAND ${target} -runs=${runs} -max_len=4096 -seed=1 -print_final_stats=0 ${dirs})
    set_tests_properties(${target} PROPERTIES LABELS fuzz)
  endforeach()
endfunction()
