# Fuzz targets for the readers of outside input.
#
# brenvik_add_fuzzer(<name> SOURCES <files...> LIBS <libs...>) builds one target from sources that
# define LLVMFuzzerTestOneInput:
# - with -DBRENVIK_FUZZ=ON under clang, a libFuzzer program (-fsanitize=fuzzer,address,undefined; every
#   other target of that build is instrumented too, so the libraries under test are covered);
# - otherwise the same sources against a small replay driver that feeds it each file named on its
#   command line, or every file of a folder named there.
# Either way the seed corpus in <package>/fuzz/corpus/<name>/, when there is one, runs as the ctest
# <name>_corpus, so every build compiles the targets and replays their seeds. `fuzzers` builds them
# all; scripts/fuzz runs them.
option(BRENVIK_FUZZ "Build the fuzz targets as libFuzzer programs (clang only)" OFF)
if(BRENVIK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BRENVIK_FUZZ=ON needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  # clang 14 cannot emit the function-type check for coroutines, hence -fno-sanitize=function.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=function)
endif()

add_custom_target(fuzzers)
add_library(brenvik_fuzz_replay STATIC ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay.cpp)

function(brenvik_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  brenvik_warnings(${name})
  if(BRENVIK_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE brenvik_fuzz_replay)
  endif()
  add_dependencies(fuzzers ${name})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  if(IS_DIRECTORY ${corpus})
    if(BRENVIK_FUZZ)
      add_test(NAME ${name}_corpus COMMAND ${name} -runs=0 ${corpus})
    else()
      add_test(NAME ${name}_corpus COMMAND ${name} ${corpus})
    endif()
    set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 300)
  endif()
  # One line per target for scripts/fuzz: the program, then its seed folder.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers/${name}.txt CONTENT "$<TARGET_FILE:${name}>\n${corpus}\n")
endfunction()
