#!/bin/sh
# Runs the kiv program on patcher files until it is idle. Passes when the program exits with
# status 0 (a sanitizer's report ends it with another) and prints exactly the expected text
# (backslash escapes such as \n are read). Usage: run_until_idle.sh EXPECTED PROGRAM FILE...
expected=$1
program=$2
shift 2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
"$program" --until-idle "$@" >"$dir/out" 2>"$dir/err"
status=$?
printf '%b' "$expected" >"$dir/expected"
failed=0
if [ "$status" -ne 0 ]; then
  echo "exit status $status; standard error:"
  cat "$dir/err"
  failed=1
fi
if ! cmp -s "$dir/out" "$dir/expected"; then
  echo "printed:"; cat "$dir/out"; echo "expected:"; cat "$dir/expected"
  failed=1
fi
exit $failed
