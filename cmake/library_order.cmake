# The dynamic loader looks every symbol a library binds at start up in the program's libraries,
# in the order the program needs them, and most lookups end in the C++ and C runtimes and in
# the libraries that bind many of their own symbols. Those are needed first, so each lookup
# passes fewer libraries. Every library that defines a symbol another one also defines keeps
# its place before that one (yaml-cpp exports a few of the C++ runtime's templates, libm a few
# of libc's functions), so each symbol binds where it did. Sanitized programs keep the
# driver's order: the sanitizer's runtime must come first.
function(kiv_libraries_looked_up_first target)
  if(KIV_SANITIZE)
    return()
  endif()
  set(first -lyaml-cpp -lstdc++ -l:libm.so.6 -lgcc_s -l:libc.so.6)
  if(APP_SQLITE_FOUND)
    list(APPEND first -lsqlite3)
  endif()
  list(APPEND first -lspdlog)
  list(JOIN first "," first_libraries)
  target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed,${first_libraries},--pop-state")
endfunction()
