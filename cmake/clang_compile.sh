#!/usr/bin/env bash
# clang_compile.sh [launcher...] -- CLANG ARGS...: compiles with CLANG through the launcher (the
# compiler cache) when one is given. Precompiled headers are made so that the cache can keep them.
set -euo pipefail
launcher=()
while (($#)) && [[ $1 != -- ]]; do
  launcher+=("$1")
  shift
done
shift # "--"
args=("$@")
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
exec "${launcher[@]}" "${args[@]}"
