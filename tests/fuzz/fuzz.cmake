# The optional fuzz build. Include this file right after project() (or pass it as
# CMAKE_PROJECT_INCLUDE): with KIV_FUZZ=ON every target is compiled for coverage-guided
# fuzzing, and the programs of tests/fuzz are added once the whole tree is known.
# Configure with: CC=clang CXX=clang++ cmake -DKIV_FUZZ=ON -DKIV_SANITIZE=address,undefined ...
include_guard(GLOBAL)
option(KIV_FUZZ "Build the libFuzzer programs of tests/fuzz (needs clang)" OFF)
if(KIV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KIV_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  # Methods are called through one generic function-pointer type by design (objects/method_call.cpp),
  # which clang's function-type check reports on every class; the other checks stay on.
  if(KIV_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize=function)
  endif()
  set(kiv_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL include [[${kiv_fuzz_dir}/CMakeLists.txt]])")
endif()
