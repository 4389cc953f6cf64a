# The external loaded by the class lookup tests; its kernel calls resolve against the test
# program, which exports the whole kernel as the kiv program does.
set(nametab_bundle_dir ${CMAKE_CURRENT_BINARY_DIR}/nametab_bundles)
kiv_add_external_bundle(nametab_foo_bundle NAME foo DIR ${nametab_bundle_dir}
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/externals/foo.c)
target_compile_options(nametab_foo_bundle PRIVATE -std=c11 -Wpedantic -Wno-cast-function-type)
add_dependencies(test_kernel_nametab nametab_foo_bundle)
kiv_test_exports(test_kernel_nametab kiv_kernel)
target_link_libraries(test_kernel_nametab PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(test_kernel_nametab PRIVATE KIV_TEST_BUNDLES_DIR="${nametab_bundle_dir}")
