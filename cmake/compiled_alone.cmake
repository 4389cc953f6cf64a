# Sources that do not share a unit with their neighbours (see KIV_UNITY): they include the X
# headers, whose macros clash with names elsewhere, declare file-local helpers under the same
# names as a neighbour, or call into a higher layer that only the program links (a test program
# that takes a neighbour from the library must not pull them in). One path per line in
# compiled_alone.txt, relative to the source folder.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/compiled_alone.txt kiv_compiled_alone REGEX "^[^#]")
foreach(path ${kiv_compiled_alone})
  # The property belongs to the folder that makes the target: the nearest one with a CMakeLists.txt.
  get_filename_component(owner ${PROJECT_SOURCE_DIR}/${path} DIRECTORY)
  while(NOT EXISTS ${owner}/CMakeLists.txt AND NOT owner STREQUAL PROJECT_SOURCE_DIR)
    get_filename_component(owner ${owner} DIRECTORY)
  endwhile()
  if(EXISTS ${PROJECT_SOURCE_DIR}/${path})
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${path} DIRECTORY ${owner}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endforeach()
