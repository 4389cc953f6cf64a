# Debian's JUCE modules, built once into one static library that the layers link.
find_package(JUCE CONFIG REQUIRED)

add_library(kiv_juce STATIC)
target_link_libraries(kiv_juce
  PRIVATE juce::juce_core juce::juce_events juce::juce_cryptography juce::juce_audio_basics juce::juce_graphics
          juce::juce_data_structures juce::juce_gui_basics
  PUBLIC juce::juce_recommended_config_flags)
target_compile_definitions(kiv_juce PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_USE_CURL=1
  JUCE_WEB_BROWSER=0
  JUCE_STANDALONE_APPLICATION=1)
# Hand the module include paths and definitions on to users of the library.
target_include_directories(kiv_juce PUBLIC
  $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:juce::juce_cryptography,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:juce::juce_audio_basics,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:juce::juce_graphics,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:juce::juce_data_structures,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:juce::juce_gui_basics,INTERFACE_INCLUDE_DIRECTORIES>)
# Users of the library must agree with it on debug mode (JUCE checks this at link time). JUCE
# runs in its release mode in every build: its debug mode prints a banner and leak warnings on
# the program's error output, and the sanitizer builds already find leaks.
target_compile_definitions(kiv_juce PUBLIC
  $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1;_NDEBUG=1>
  JUCE_MODULE_AVAILABLE_juce_core=1
  JUCE_MODULE_AVAILABLE_juce_events=1
  JUCE_MODULE_AVAILABLE_juce_cryptography=1
  JUCE_MODULE_AVAILABLE_juce_graphics=1)
# URL streams (HTTP requests) go through libcurl.
target_link_libraries(kiv_juce PRIVATE juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
# The GUI module (SVG drawables) loads X11 at run time when a display is used; it only needs the
# headers to build, and draws into images without a display.
# The graphics module reads and writes PNG and JPEG through the system's libpng and libjpeg.
target_link_libraries(kiv_juce PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
set_target_properties(kiv_juce PROPERTIES CXX_VISIBILITY_PRESET hidden)
target_compile_options(kiv_juce PRIVATE -w)
# The modules' own targets ask for debug mode in a Debug build; the library keeps release mode.
target_compile_options(kiv_juce PRIVATE -UDEBUG -U_DEBUG)
