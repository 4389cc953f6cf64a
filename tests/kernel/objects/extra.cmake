# Plain-C11 sources compiled against the plug-in interface: the layout probe (what C sees of
# the structures) and the dispatch probe (typed dispatch into methods of every call shape).
set(objects_test_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(kiv_test_c_probes OBJECT ${objects_test_dir}/layout_probe.c ${objects_test_dir}/dispatch_probe.c)
target_include_directories(kiv_test_c_probes PRIVATE ${PROJECT_SOURCE_DIR}/kernel/include)
target_compile_options(kiv_test_c_probes PRIVATE -std=c11 -Wpedantic -Wno-cast-function-type)
target_sources(test_kernel_objects PRIVATE ${objects_test_dir}/layout_main.cpp $<TARGET_OBJECTS:kiv_test_c_probes>)
target_include_directories(test_kernel_objects PRIVATE ${objects_test_dir})

# Externals loaded with dlopen by the legacy-class tests: plain-C shared objects built against
# the plug-in interface and linked against nothing; their kernel symbols resolve against the
# test program, which exports the whole kernel.
set(legacy_externals oldstyle_counter oldstyle_main oldstyle_menu newstyle_self)
set(legacy_external_dir ${CMAKE_CURRENT_BINARY_DIR}/externals)
foreach(ext ${legacy_externals})
  add_library(${ext}_external MODULE ${objects_test_dir}/externals/${ext}.c)
  target_include_directories(${ext}_external PRIVATE ${PROJECT_SOURCE_DIR}/kernel/include)
  set_target_properties(${ext}_external PROPERTIES PREFIX "" OUTPUT_NAME ${ext}
    LIBRARY_OUTPUT_DIRECTORY ${legacy_external_dir})
  target_compile_options(${ext}_external PRIVATE -std=c11 -Wpedantic -Wno-cast-function-type -Wno-main)
  add_dependencies(test_kernel_objects ${ext}_external)
endforeach()
kiv_test_exports(test_kernel_objects kiv_kernel)
target_link_libraries(test_kernel_objects PRIVATE ${CMAKE_DL_LIBS})
set_source_files_properties(${objects_test_dir}/test_legacy_external.cpp PROPERTIES
  COMPILE_DEFINITIONS KIV_TEST_EXTERNALS_DIR="${legacy_external_dir}")
