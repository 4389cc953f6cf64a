# The program takes the libraries an empty start does not call into from their static archives:
# each shared library costs every start its loading, its relocations and the look-up of every
# symbol it binds in all the libraries before it, a few milliseconds and some megabytes together.
# The archives come before the program's objects, so the linker takes each symbol they define from
# them; linked as needed, the shared copies are then left out. Their symbols stay hidden: the
# program exports only its plug-in interface, and an external that links one of these libraries
# gets its own copy. The C and C++ runtimes, spdlog and fmt (no archives), ALSA (no archive) and
# Xlib (the toolkit loads its own copy) stay shared. Sanitized programs link as the layers do.
set(kiv_static_dependencies
  sqlite3 icui18n icuuc icudata yaml-cpp pcre2-8 expat boost_thread boost_atomic
  FLAC vorbisenc vorbisfile vorbis ogg png16 jpeg fontconfig freetype brotlidec brotlicommon z)

function(kiv_link_dependencies_statically target)
  if(KIV_SANITIZE OR NOT KIV_LLD)
    return()
  endif()
  set(archives)
  set(names)
  foreach(name IN LISTS kiv_static_dependencies)
    find_file(kiv_archive_${name} lib${name}.a PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib
      NO_DEFAULT_PATH)
    if(kiv_archive_${name})
      list(APPEND archives ${kiv_archive_${name}})
      list(APPEND names ${name})
    endif()
  endforeach()
  if(NOT archives)
    return()
  endif()
  set(hidden)
  foreach(archive IN LISTS archives)
    get_filename_component(file ${archive} NAME)
    list(APPEND hidden ${file})
  endforeach()
  list(JOIN hidden ":" hidden)
  # kiv_libraries_looked_up_first() leaves these out of the libraries it names first.
  set_property(TARGET ${target} PROPERTY KIV_STATIC_DEPENDENCIES ${names})
  target_link_options(${target} PRIVATE ${archives} "LINKER:--as-needed" "LINKER:--exclude-libs,${hidden}")
endfunction()
