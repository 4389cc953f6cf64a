# JUCE, built once into one static library that the layers link: Debian's modules, copied into
# the build tree at configure time with the program's patch series (toolkit/juce-patches)
# applied. Nothing is downloaded.
find_package(JUCE CONFIG REQUIRED)

set(KIV_JUCE_MODULES juce_core juce_events juce_cryptography juce_audio_basics juce_graphics
    juce_data_structures juce_gui_basics juce_gui_extra)
set(KIV_JUCE_MODULES_DIR ${PROJECT_BINARY_DIR}/juce/modules)
# Copied beside them but built by the MIDI driver that uses it.
set(kiv_juce_copied_modules ${KIV_JUCE_MODULES} juce_audio_devices)
file(GLOB kiv_juce_patches ${PROJECT_SOURCE_DIR}/toolkit/juce-patches/*.patch)
list(SORT kiv_juce_patches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/toolkit/juce-patches ${kiv_juce_patches})

# The copy is made again whenever the modules, the source or a patch changes: patched beside the
# old one, then only the files whose text differs are copied over it, with fresh times (a file
# that a changed series no longer patches differs too), so that a patch change rebuilds only what
# includes the files it changes.
set(kiv_juce_stamp_text "${JUCE_MODULES_DIR};${kiv_juce_copied_modules}")
foreach(patch ${kiv_juce_patches})
  file(SHA256 ${patch} hash)
  string(APPEND kiv_juce_stamp_text ";${hash}")
endforeach()
set(kiv_juce_stamp ${PROJECT_BINARY_DIR}/juce/patched.stamp)
set(kiv_juce_old_stamp_text "")
if(EXISTS ${kiv_juce_stamp})
  file(READ ${kiv_juce_stamp} kiv_juce_old_stamp_text)
endif()
if(NOT kiv_juce_old_stamp_text STREQUAL kiv_juce_stamp_text)
  set(staged ${PROJECT_BINARY_DIR}/juce/staged)
  file(REMOVE_RECURSE ${staged} ${kiv_juce_stamp})
  foreach(module ${kiv_juce_copied_modules})
    file(COPY ${JUCE_MODULES_DIR}/${module} DESTINATION ${staged})
  endforeach()
  foreach(patch ${kiv_juce_patches})
    execute_process(COMMAND patch -p1 --batch --forward --quiet -i ${patch}
      WORKING_DIRECTORY ${staged} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(failed)
      message(FATAL_ERROR "JUCE patch ${patch} does not apply:\n${out}")
    endif()
  endforeach()
  file(GLOB_RECURSE staged_files RELATIVE ${staged} ${staged}/*)
  file(GLOB_RECURSE gone_files RELATIVE ${KIV_JUCE_MODULES_DIR} ${KIV_JUCE_MODULES_DIR}/*)
  if(staged_files)
    list(REMOVE_ITEM gone_files ${staged_files})
  endif()
  foreach(gone ${gone_files})
    file(REMOVE ${KIV_JUCE_MODULES_DIR}/${gone})
  endforeach()
  foreach(name ${staged_files})
    set(from ${staged}/${name})
    set(to ${KIV_JUCE_MODULES_DIR}/${name})
    if(EXISTS ${to})
      file(SHA256 ${from} new_hash)
      file(SHA256 ${to} old_hash)
      if(new_hash STREQUAL old_hash)
        continue()
      endif()
    endif()
    get_filename_component(to_dir ${to} DIRECTORY)
    file(MAKE_DIRECTORY ${to_dir})
    file(COPY_FILE ${from} ${to})
    file(TOUCH_NOCREATE ${to})
  endforeach()
  file(REMOVE_RECURSE ${staged})
  file(WRITE ${kiv_juce_stamp} "${kiv_juce_stamp_text}")
endif()

add_library(kiv_juce STATIC)
foreach(module ${KIV_JUCE_MODULES})
  target_sources(kiv_juce PRIVATE ${KIV_JUCE_MODULES_DIR}/${module}/${module}.cpp)
endforeach()
target_include_directories(kiv_juce PUBLIC ${KIV_JUCE_MODULES_DIR})
target_compile_features(kiv_juce PUBLIC cxx_std_17)
# Not JUCE's recommended configuration flags: they add only what the build types already give,
# except a full -g in Debug builds, which would override the sanitized build's line tables in
# every user of the library.
target_link_libraries(kiv_juce
  PRIVATE juce::juce_atomic_wrapper z rt dl Threads::Threads kiv_x11)
target_compile_definitions(kiv_juce PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_USE_CURL=1
  JUCE_WEB_BROWSER=0
  JUCE_STANDALONE_APPLICATION=1)
# Users of the library must agree with it on debug mode (JUCE checks this at link time). JUCE
# runs in its release mode in every build: its debug mode prints a banner and leak warnings on
# the program's error output, and the sanitizer builds already find leaks. _NDEBUG sets JUCE's
# mode alone; NDEBUG, which also turns off the program's own asserts, stays with the build type.
target_compile_definitions(kiv_juce PUBLIC
  _NDEBUG=1 $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>
  JUCE_MODULE_AVAILABLE_juce_core=1
  JUCE_MODULE_AVAILABLE_juce_events=1
  JUCE_MODULE_AVAILABLE_juce_cryptography=1
  JUCE_MODULE_AVAILABLE_juce_graphics=1
  JUCE_MODULE_AVAILABLE_juce_data_structures=1
  JUCE_MODULE_AVAILABLE_juce_gui_basics=1)
target_compile_definitions(kiv_juce PRIVATE JUCE_MODULE_AVAILABLE_juce_audio_basics=1 LINUX=1)
# The extra GUI module gives the code document, code editor and tokenisers; it is not announced
# as available, which would turn on the X11 peer's embedding code in the basic GUI module.
# URL streams (HTTP requests) go through libcurl, which JUCE loads at their first use: linked,
# it and the libraries it needs would be loaded at every start.
target_compile_definitions(kiv_juce PRIVATE JUCE_LOAD_CURL_SYMBOLS_LAZILY=1)
# The graphics module reads and writes PNG and JPEG through the system's libpng and libjpeg and
# draws text through FreeType and Fontconfig.
target_link_libraries(kiv_juce PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS juce::pkgconfig_juce_graphics_LINUX_DEPS)
if(NOT KIV_SHARED_TEST_LAYERS)
  set_target_properties(kiv_juce PROPERTIES CXX_VISIBILITY_PRESET hidden)
endif()
target_compile_options(kiv_juce PRIVATE -w)
# The undefined-behaviour checks stay with the program's own code: in JUCE they would add some
# 30 MB of check records to every program, which the leak checker scans at every exit.
if(KIV_SANITIZE MATCHES "undefined")
  target_compile_options(kiv_juce PRIVATE -fno-sanitize=undefined)
endif()

# JUCE's GUI module header, precompiled once for the layers that build on it (the toolkit,
# controls and patcher view layers reuse it). It takes the flags of a user of kiv_juce, which
# those layers share; a layer whose flags came to differ would fail on -Winvalid-pch.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/juce/pch_unit.cpp CONTENT "// The precompiled header's own unit.\n")
add_library(kiv_juce_pch OBJECT ${PROJECT_BINARY_DIR}/juce/pch_unit.cpp)
target_link_libraries(kiv_juce_pch PRIVATE kiv_juce)
target_precompile_headers(kiv_juce_pch PRIVATE <juce_gui_basics/juce_gui_basics.h>)
kiv_twin(kiv_juce)
