#!/usr/bin/env bash
# clang_compile.sh CLANG [launcher...] -- COMPILER ARGS...: compiles a test source with CLANG in place
# of COMPILER (the project's compiler, which CMake names), through the launcher (the compiler cache)
# when one is given. The test programs' sources compile in about half the CPU time so; their
# objects link, as before, with the layers and the project compiler's sanitizer runtime.
set -euo pipefail
clang=$1
shift
launcher=()
while (($#)) && [[ $1 != -- ]]; do
  launcher+=("$1")
  shift
done
shift 2 # "--" and the project's compiler
args=()
asan=0
for arg in "$@"; do
  case $arg in
  -Wno-subobject-linkage) ;; # the project compiler's own warning
  -fsanitize=*address*)
    asan=1
    args+=("$arg")
    ;;
  *) args+=("$arg") ;;
  esac
done
# The sources test for an address-sanitized build by the macro the project's compiler defines;
# clang 14 does not define it.
((asan)) && args+=(-D__SANITIZE_ADDRESS__=1)
# Making a precompiled header: the command includes the header itself, and clang would read an
# earlier one in its place, so that goes first. Made without its time stamp, it can come from the
# compiler cache.
header=0 output=
for ((i = 0; i < ${#args[@]}; i++)); do
  [[ ${args[i]} == c++-header ]] && header=1
  [[ ${args[i]} == -o ]] && output=${args[i + 1]}
done
if ((header)); then
  [[ -n $output ]] && rm -f "$output"
  args+=(-Xclang -fno-pch-timestamp)
  # The header records the absolute paths it was made from: the cache may serve it only to a
  # build in the same folder, so the working folder goes into its hash.
  for ((i = 0; i < ${#launcher[@]}; i++)); do
    [[ ${launcher[i]} == CCACHE_NOHASHDIR=* ]] && launcher[i]=CCACHE_HASHDIR=1
  done
fi
exec "${launcher[@]}" "$clang" "${args[@]}"
