# libFuzzer programs of the lexer and binbuf fuzz targets (the same sources also run as
# GoogleTest cases over their seeds and a fixed set of mutations). Configure with clang:
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DKIV_FUZZ=ON \
#     -DKIV_SANITIZE=fuzzer-no-link,address,undefined -DKIV_BUILD_BENCH=OFF
#   cmake --build build/fuzz --target fuzz_lexer fuzz_binbuf
#   build/fuzz/tests/kernel/fuzz_binbuf -max_total_time=600
option(KIV_FUZZ "Build the libFuzzer programs (clang only)" OFF)
if(KIV_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  foreach(target lexer binbuf)
    add_executable(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/test_${target}_fuzz.cpp)
    target_compile_definitions(fuzz_${target} PRIVATE KIV_LIBFUZZER)
    target_include_directories(fuzz_${target} PRIVATE ${PROJECT_SOURCE_DIR}/kernel ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(fuzz_${target} PRIVATE kiv_kernel)
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
# Toolkit strings made from outside text.
target_link_libraries(test_kernel_symbols PRIVATE kiv_juce)
