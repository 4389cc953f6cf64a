# The layout test: a plain-C11 source compiled against the plug-in interface, linked into
# a GoogleTest program that checks what C sees.
set(objects_test_dir ${CMAKE_CURRENT_LIST_DIR})
kiv_add_test(test_object_layout ${objects_test_dir}/layout_main.cpp ${objects_test_dir}/layout_probe.c)
set_source_files_properties(${objects_test_dir}/layout_probe.c PROPERTIES COMPILE_OPTIONS "-std=c11;-Wpedantic;-Wno-cast-function-type")
target_include_directories(test_object_layout PRIVATE ${objects_test_dir})

# Typed dispatch through a plain-C external: its methods take every call shape.
target_sources(test_dispatch_shapes PRIVATE ${objects_test_dir}/dispatch_probe.c)
set_source_files_properties(${objects_test_dir}/dispatch_probe.c PROPERTIES COMPILE_OPTIONS "-std=c11;-Wpedantic;-Wno-cast-function-type")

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
  add_dependencies(test_legacy_external ${ext}_external)
endforeach()
set_target_properties(test_legacy_external PROPERTIES ENABLE_EXPORTS ON)
target_link_options(test_legacy_external PRIVATE
  -Wl,--whole-archive $<TARGET_FILE:kiv_kernel> -Wl,--no-whole-archive)
target_link_libraries(test_legacy_external PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(test_legacy_external PRIVATE KIV_TEST_EXTERNALS_DIR="${legacy_external_dir}")
