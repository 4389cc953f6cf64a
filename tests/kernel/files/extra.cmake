# External bundles loaded by the external-loading tests; their kernel calls resolve against
# the test program, which exports the whole kernel as the kiv program does.
set(files_test_dir ${CMAKE_CURRENT_LIST_DIR})
set(files_bundle_dir ${CMAKE_CURRENT_BINARY_DIR}/files_bundles)
kiv_add_external_bundle(files_hello_bundle NAME hello DIR ${files_bundle_dir} SOURCES ${files_test_dir}/externals/hello.c)
# With the GNU hash table only, as GCC's driver links it (clang's links both tables): the cases
# that rewrite its symbols rewrite that table alone.
target_link_options(files_hello_bundle PRIVATE -Wl,--hash-style=gnu)
kiv_add_external_bundle(files_viamain_bundle NAME mainonly DIR ${files_bundle_dir} SOURCES ${files_test_dir}/externals/viamain.c)
kiv_add_external_bundle(files_noentry_bundle NAME noentry DIR ${files_bundle_dir} SOURCES ${files_test_dir}/externals/noentry.c)
kiv_add_external_bundle(files_recurse_bundle NAME recurse DIR ${files_bundle_dir} SOURCES ${files_test_dir}/externals/recurse.c)
kiv_add_external_bundle(files_entrycount_bundle NAME entrycount DIR ${files_bundle_dir} SOURCES ${files_test_dir}/externals/entrycount.c)
kiv_add_external_bundle(files_mutuala_bundle NAME mutuala DIR ${files_bundle_dir} SOURCES ${files_test_dir}/externals/mutual.c)
kiv_add_external_bundle(files_mutualb_bundle NAME mutualb DIR ${files_bundle_dir} SOURCES ${files_test_dir}/externals/mutual.c)
target_compile_definitions(files_mutuala_bundle PRIVATE SELF="mutuala" OTHER="mutualb")
target_compile_definitions(files_mutualb_bundle PRIVATE SELF="mutualb" OTHER="mutuala")
# The same external with the plain symbol hash table only, which the loader then walks.
kiv_add_external_bundle(files_sysvhash_bundle NAME sysvhash DIR ${files_bundle_dir} SOURCES ${files_test_dir}/externals/hello.c)
target_link_options(files_sysvhash_bundle PRIVATE -Wl,--hash-style=sysv)
# The same external with its relative relocations packed.
kiv_add_external_bundle(files_packedrel_bundle NAME packedrel DIR ${files_bundle_dir} SOURCES ${files_test_dir}/externals/hello.c)
# The system loader takes them only with the version they ask for, which the GNU linker adds.
target_link_options(files_packedrel_bundle PRIVATE -fuse-ld=bfd -Wl,-z,pack-relative-relocs)
kiv_add_external_bundle(files_thrower_bundle NAME thrower DIR ${files_bundle_dir} SOURCES ${files_test_dir}/externals/thrower.cpp)
foreach(b hello viamain noentry recurse entrycount mutuala mutualb sysvhash packedrel)
  target_compile_options(files_${b}_bundle PRIVATE -std=c11 -Wpedantic -Wno-cast-function-type -Wno-main)
endforeach()
foreach(b hello viamain noentry recurse thrower entrycount mutuala mutualb sysvhash packedrel)
  add_dependencies(test_kernel_files files_${b}_bundle)
endforeach()
kiv_test_exports(test_kernel_files kiv_kernel)
target_link_libraries(test_kernel_files PRIVATE ${CMAKE_DL_LIBS})
set_source_files_properties(${files_test_dir}/test_external_load.cpp ${files_test_dir}/test_external_startup.cpp
  ${files_test_dir}/test_external_collective.cpp ${files_test_dir}/test_external_threads.cpp
  PROPERTIES COMPILE_DEFINITIONS KIV_TEST_BUNDLES_DIR="${files_bundle_dir}")
