# The optional fuzz build, included by the root CMakeLists before any target: with
# KIV_FUZZ=ON every target is compiled for coverage-guided fuzzing; the root adds
# tests/fuzz at its end.
# Configure with: CC=clang CXX=clang++ cmake -DKIV_FUZZ=ON -DKIV_SANITIZE=address,undefined ...
option(KIV_FUZZ "Build the libFuzzer programs of tests/fuzz (needs clang)" OFF)
if(KIV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KIV_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # Methods are called through cast function pointers by design; clang's function-type
  # check would stop every run at the first such call.
  add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize=function)
  add_link_options(-fno-sanitize=function)
endif()
