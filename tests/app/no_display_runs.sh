#!/bin/sh
# Runs the kiv program on a patcher file until it is idle, RUNS times in a row, under strace:
# with DISPLAY unset (once more in the editing environment), and headless with DISPLAY naming a
# display. Passes when every run exits with status 0, prints what the patch prints, and never connects to an X server (no connect to
# an X socket, abstract or not, nor to a TCP port of an X display). The runs connect to nothing
# else either, so a server listening on ":0" is never reached.
# Usage: no_display_runs.sh RUNS EXPECTED PROGRAM FILE
runs=$1
expected=$2
program=$3
file=$4
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
printf '%b' "$expected" >"$dir/expected"
failed=0
# run WHAT OPTION ENV-COMMAND...: one run of the program with the option (or none).
run() {
  what=$1
  shift
  headless=$1
  shift
  # The leak checker cannot run under a tracer: it is off in the traced runs.
  "$@" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -qq -e trace=connect -o "$dir/trace" "$program" $headless --until-idle "$file" >"$dir/out" 2>"$dir/err"
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "$what: exit status $status; standard error:"
    cat "$dir/err"
    return 1
  fi
  if ! cmp -s "$dir/out" "$dir/expected"; then
    echo "$what: printed:"; cat "$dir/out"; echo "expected:"; cat "$dir/expected"
    return 1
  fi
  if grep -E 'X11-unix|htons\(60[0-9][0-9]\)' "$dir/trace"; then
    echo "$what: reached for an X server"
    return 1
  fi
  return 0
}
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  run "run $i without DISPLAY" "" env -u DISPLAY || { failed=1; break; }
done
# The editing environment without DISPLAY opens no display either.
run "editing run without DISPLAY" --edit env -u DISPLAY || failed=1
# A headless run leaves the display alone, whatever DISPLAY names (one nothing listens on: the
# attempt shows in the trace all the same).
run "headless run" --headless env DISPLAY=:65123 || failed=1
exit $failed
