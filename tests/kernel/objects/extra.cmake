# The layout test: a plain-C11 source compiled against the plug-in interface, linked into
# a GoogleTest program that checks what C sees.
set(objects_test_dir ${CMAKE_CURRENT_LIST_DIR})
kiv_add_test(test_object_layout ${objects_test_dir}/layout_main.cpp ${objects_test_dir}/layout_probe.c)
set_source_files_properties(${objects_test_dir}/layout_probe.c PROPERTIES COMPILE_OPTIONS "-std=c11;-Wpedantic;-Wno-cast-function-type")
target_include_directories(test_object_layout PRIVATE ${objects_test_dir})

# Typed dispatch through a plain-C external: its methods take every call shape.
target_sources(test_dispatch_shapes PRIVATE ${objects_test_dir}/dispatch_probe.c)
set_source_files_properties(${objects_test_dir}/dispatch_probe.c PROPERTIES COMPILE_OPTIONS "-std=c11;-Wpedantic;-Wno-cast-function-type")
