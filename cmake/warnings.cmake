# Warnings are on everywhere and kept clean; brenvik_warnings(target) applies them.
function(brenvik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    $<IF:$<CXX_COMPILER_ID:GNU>,-Wshadow=local,-Wshadow>
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> -Wcast-align -Wunused $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>
    -Wimplicit-fallthrough)
endfunction()

# brenvik_test(name SOURCES... LIBS...) builds one gtest executable and registers its cases with ctest.
function(brenvik_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  brenvik_warnings(${name})
  # A test's own code builds for debugging rather than speed: its test macros take most of a build on a
  # small machine, and -Og builds them in about two thirds of the time. The code under test, built in
  # its libraries, keeps the build type's optimisation.
  target_compile_options(${name} PRIVATE -Og)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
