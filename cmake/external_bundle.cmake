# kiv_add_external_bundle(<target> NAME <name> DIR <folder> SOURCES <files...> [TYPE <4cc>] [FACTORY])
# Builds an external as a MODULE library laid out as a bundle: <folder>/<name>.qvo holding
# Contents/Info.plist, Contents/PkgInfo and the shared object Contents/Linux-x86_64/<name>.
# Its calls into the kernel resolve against the program that loads it. FACTORY marks an external
# that ships with the program, with the version the kernel expects of those.
set(KIV_FACTORY_EXTERNAL_VERSION 8.6.4)
function(kiv_add_external_bundle target)
  cmake_parse_arguments(B "FACTORY" "NAME;DIR;TYPE" "SOURCES" ${ARGN})
  if(NOT B_TYPE)
    set(B_TYPE iLaX)
  endif()
  set(factory "")
  if(B_FACTORY)
    set(factory "  <key>CFBundleVersion</key>
  <string>${KIV_FACTORY_EXTERNAL_VERSION}</string>
  <key>Q52ObjectProperties</key>
  <dict>
    <key>q52factoryexternal</key>
    <string>yes</string>
  </dict>
")
  endif()
  set(contents ${B_DIR}/${B_NAME}.qvo/Contents)
  add_library(${target} MODULE ${B_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/kernel/include)
  # An external is a few sources, some of them a library's own, compiled one by one.
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${B_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${contents}/Linux-x86_64 UNITY_BUILD OFF)
  # Code nothing reaches is left out (the entry points and the static initialisers are kept): a
  # smaller object to check, load and relocate.
  if(KIV_LLD AND NOT KIV_SANITIZE)
    target_link_options(${target} PRIVATE "LINKER:--gc-sections")
  endif()
  file(WRITE ${contents}/PkgInfo "${B_TYPE}????")
  file(WRITE ${contents}/Info.plist
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<plist version=\"1.0\">
<dict>
  <key>CFBundleExecutable</key>
  <string>${B_NAME}</string>
  <key>CFBundleIdentifier</key>
  <string>org.kiv.external.${B_NAME}</string>
  <key>CFBundlePackageType</key>
  <string>${B_TYPE}</string>
${factory}</dict>
</plist>
")
endfunction()
