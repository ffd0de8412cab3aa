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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
