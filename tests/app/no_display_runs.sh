#!/bin/sh
# Runs the kiv program until it is idle, RUNS times in a row with DISPLAY unset, under strace: in
# turn without a file, in the editing environment without a file, on the patcher file, and in the
# editing environment on it; then once headless with DISPLAY naming a display. Passes when every
# run exits with status 0, prints what the patch prints (nothing without a file), and never
# connects to an X server (no connect to an X socket, abstract or not, nor to a TCP port of an X
# display). The runs connect to nothing else either, so a server listening on ":0" is never
# reached. The tracer stops the program at connect calls only (a seccomp filter), so a run costs
# little more than an untraced one.
# Usage: no_display_runs.sh RUNS EXPECTED PROGRAM FILE
runs=$1
expected=$2
program=$3
file=$4
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
printf '%b' "$expected" >"$dir/expected"
: >"$dir/nothing"
failed=0
# run WHAT OPTION FILE EXPECTED ENV-COMMAND...: one run of the program with the option (or none)
# on the file (or none), which prints what the file EXPECTED holds.
run() {
  what=$1
  option=$2
  patcher=$3
  printed=$4
  shift 4
  # The leak checker cannot run under a tracer: it is off in the traced runs.
  "$@" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -qq --seccomp-bpf -e trace=connect -o "$dir/trace" "$program" $option --until-idle $patcher \
    >"$dir/out" 2>"$dir/err"
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "$what: exit status $status; standard error:"
    cat "$dir/err"
    return 1
  fi
  if ! cmp -s "$dir/out" "$printed"; then
    echo "$what: printed:"; cat "$dir/out"; echo "expected:"; cat "$printed"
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
  case $((i % 4)) in
  0) set -- "" "" "$dir/nothing" ;;
  1) set -- --edit "" "$dir/nothing" ;;
  2) set -- "" "$file" "$dir/expected" ;;
  *) set -- --edit "$file" "$dir/expected" ;;
  esac
  i=$((i + 1))
  run "run $i without DISPLAY (${1:-runtime}${2:+ on the file})" "$1" "$2" "$3" env -u DISPLAY || { failed=1; break; }
done
# A headless run leaves the display alone, whatever DISPLAY names (one nothing listens on: the
# attempt shows in the trace all the same).
run "headless run" --headless "$file" "$dir/expected" env DISPLAY=:65123 || failed=1
exit $failed
