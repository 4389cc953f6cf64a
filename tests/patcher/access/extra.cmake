# The accessor probe: a plain-C external linked against nothing; its calls resolve against
# the exports of the test program, which holds the whole patcher layer.
set(access_test_dir ${CMAKE_CURRENT_LIST_DIR})
set(access_external_dir ${CMAKE_CURRENT_BINARY_DIR}/access_externals)
add_library(accessor_probe_external MODULE ${access_test_dir}/externals/accessor_probe.c)
target_include_directories(accessor_probe_external PRIVATE ${PROJECT_SOURCE_DIR}/kernel/include
  ${PROJECT_SOURCE_DIR}/patcher/include)
set_target_properties(accessor_probe_external PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME accessor_probe
  LIBRARY_OUTPUT_DIRECTORY ${access_external_dir})
target_compile_options(accessor_probe_external PRIVATE -std=c11 -Wpedantic)
add_dependencies(test_patcher_access accessor_probe_external)
kiv_test_exports(test_patcher_access kiv_patcher kiv_kernel)
target_link_libraries(test_patcher_access PRIVATE ${CMAKE_DL_LIBS})
set_source_files_properties(${access_test_dir}/test_accessor_external.cpp PROPERTIES
  COMPILE_DEFINITIONS KIV_TEST_ACCESS_EXTERNALS_DIR="${access_external_dir}")
