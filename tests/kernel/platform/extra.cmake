# The small-block pool in a program of its own, kept in whatever the sanitizer (the kernel's
# sanitizer builds leave it out), so ThreadSanitizer and AddressSanitizer see it work.
set(pool_test_dir ${CMAKE_CURRENT_LIST_DIR}/pool)
add_executable(test_small_block_pool ${pool_test_dir}/test_small_block_pool.cpp
  ${PROJECT_SOURCE_DIR}/kernel/platform/small_blocks.cpp)
target_compile_definitions(test_small_block_pool PRIVATE KIV_SMALL_BLOCK_POOL=1)
target_include_directories(test_small_block_pool PRIVATE ${PROJECT_SOURCE_DIR}/kernel)
target_link_libraries(test_small_block_pool PRIVATE GTest::gtest_main Threads::Threads)
gtest_discover_tests(test_small_block_pool DISCOVERY_TIMEOUT 60 PROPERTIES LABELS kernel)
add_dependencies(kiv_kernel_tests test_small_block_pool)
