# The small-block pool in a program of its own, kept in whatever the sanitizer (the kernel's
# sanitizer builds leave it out), so ThreadSanitizer and AddressSanitizer see it work.
set(pool_test_dir ${CMAKE_CURRENT_LIST_DIR}/pool)
add_executable(test_small_block_pool ${pool_test_dir}/test_small_block_pool.cpp ${pool_test_dir}/test_slab_blocks.cpp
  ${pool_test_dir}/test_pooled_pointer_blocks.cpp ${PROJECT_SOURCE_DIR}/kernel/platform/small_blocks.cpp
  ${PROJECT_SOURCE_DIR}/kernel/platform/sysmem_ptr.cpp)
target_compile_definitions(test_small_block_pool PRIVATE KIV_SMALL_BLOCK_POOL=1)
target_include_directories(test_small_block_pool PRIVATE ${PROJECT_SOURCE_DIR}/kernel ${PROJECT_SOURCE_DIR}/kernel/include)
target_link_libraries(test_small_block_pool PRIVATE kiv_test_main Threads::Threads)
kiv_run_with_private_home(test_small_block_pool)
kiv_add_test_run(test_small_block_pool LABEL kernel)
add_dependencies(kiv_kernel_tests test_small_block_pool)

# A plain shared object that the bundle tests copy into bundle folders and load.
add_library(bundle_probe MODULE ${CMAKE_CURRENT_LIST_DIR}/bundle_probe/bundle_probe.c)
set_target_properties(bundle_probe PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/bundle_probe)
add_dependencies(test_kernel_platform bundle_probe)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/test_current_bundle.cpp PROPERTIES
  COMPILE_DEFINITIONS KIV_TEST_BUNDLE_PROBE="$<TARGET_FILE:bundle_probe>")
