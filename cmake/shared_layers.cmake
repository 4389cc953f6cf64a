# Shared twins of the layers for the test programs (KIV_SHARED_TEST_LAYERS): each static layer
# library L gets a shared library L_shared made of the same objects, linked against the twins of
# the layers it uses. The test programs link the twins, so one copy of each layer is on disk
# however many programs test it; the `kiv` program keeps linking the static libraries.
#
# A shared library exports only symbols of default visibility, and the tests call the layers'
# internal functions, so in this mode the layers compile with default visibility (the layers'
# objects serve both the archives and the twins: nothing compiles twice).

option(KIV_SHARED_TEST_LAYERS "Test programs link shared twins of the layers" OFF)

# The libraries that get twins, lowest first.
set(KIV_TWINNED_LIBRARIES kiv_platform kiv_x11 kiv_juce kiv_kernel kiv_patcher kiv_objects kiv_params
    kiv_graphics kiv_styles kiv_toolkit kiv_controls kiv_patcherview kiv_editor kiv_audio
    kiv_devicewindow kiv_app)

# Replaces each twinned library named in the list `var` (plainly, or inside $<LINK_ONLY:...> or
# $<LINK_LIBRARY:feature,...>) by its twin; a twin is never linked whole, so a link feature goes.
function(kiv_map_to_twins var)
  set(mapped)
  foreach(item ${${var}})
    foreach(lib ${KIV_TWINNED_LIBRARIES})
      if(item MATCHES "^\\$<LINK_LIBRARY:[A-Z_]+,${lib}>$")
        set(item ${lib})
      endif()
      string(REGEX REPLACE "(^|[:,])${lib}(>|$)" "\\1${lib}_shared\\2" item "${item}")
    endforeach()
    list(APPEND mapped "${item}")
  endforeach()
  set(${var} "${mapped}" PARENT_SCOPE)
endfunction()

function(kiv_make_shared_twin lib)
  # Layers whose twin needs more than the archive links (ARGN): an archive's user pulls only the
  # members it needs, a twin holds them all.
  set(extra ${ARGN})
  get_target_property(sources ${lib} SOURCES)
  set(objects $<TARGET_OBJECTS:${lib}>)
  # Objects another target compiles for this one (an OBJECT library listed among its sources).
  foreach(source ${sources})
    if(source MATCHES "^\\$<TARGET_OBJECTS:")
      list(APPEND objects ${source})
    endif()
  endforeach()
  add_library(${lib}_shared SHARED ${objects})
  set_target_properties(${lib}_shared PROPERTIES LINKER_LANGUAGE CXX
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
  foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
                   INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES)
    get_target_property(value ${lib} ${property})
    if(value)
      set_property(TARGET ${lib}_shared PROPERTY ${property} "${value}")
    endif()
  endforeach()
  get_target_property(links ${lib} LINK_LIBRARIES)
  list(APPEND links ${extra})
  if(links)
    kiv_map_to_twins(links)
    set_property(TARGET ${lib}_shared PROPERTY LINK_LIBRARIES "${links}")
  endif()
  # What a user of the archive links beside it; the archive's private dependencies stay with the
  # twin.
  get_target_property(interface ${lib} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(FILTER interface EXCLUDE REGEX "^\\$<LINK_ONLY:")
    kiv_map_to_twins(interface)
    set_property(TARGET ${lib}_shared PROPERTY INTERFACE_LINK_LIBRARIES "${interface}")
  endif()
endfunction()

# kiv_twin(lib [lib...]): gives the library a twin, linked with the further libraries named once its folder is read (in that folder, which sees the
# imported targets the library links), when the test programs link twins.
function(kiv_twin lib)
  if(KIV_SHARED_TEST_LAYERS AND KIV_BUILD_TESTS)
    # A deferred call's arguments are read when it runs: the names go in as text.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kiv_make_shared_twin ${lib} ${ARGN})")
  endif()
endfunction()

# Every target made in `dir` and the folders under it.
function(kiv_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kiv_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Points every test target under `tests_dir` at the twins, but for those under the folders named
# after it (tests of the program as it ships, which link it whole).
function(kiv_link_tests_to_twins tests_dir)
  kiv_targets_under(${tests_dir} targets)
  foreach(kept ${ARGN})
    kiv_targets_under(${kept} kept_targets)
    if(kept_targets)
      list(REMOVE_ITEM targets ${kept_targets})
    endif()
  endforeach()
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY" OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${target} ${property})
      if(links)
        kiv_map_to_twins(links)
        set_property(TARGET ${target} PROPERTY ${property} "${links}")
      endif()
    endforeach()
  endforeach()
endfunction()
