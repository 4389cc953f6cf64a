#!/bin/sh
# Runs a test program with a home, data, config, cache and temporary folder of its own, made
# empty for the run and removed after it, so that no test reads or changes the user's settings,
# search path, MIDI preferences or logs, nor leaves files in the machine's temporary folder.
# With KIV_TEST_OWN_DISPLAY=1 it also runs on an X server of its own (Xvfb): its real pointer and
# key events and its keyboard focus then disturb no other test. Otherwise, given an X server of
# the test command's pool by CTest (the resource "xserver", whose id is the display number), it
# runs on that one.
home=$(mktemp -d "${TMPDIR:-/tmp}/kiv-test-home.XXXXXX") || exit 1
# The temporary folder works as /tmp does: a test that drops its rights (root acting as nobody)
# still reaches it.
mkdir "$home/tmp" && chmod 0711 "$home" && chmod 1777 "$home/tmp" || exit 1
xserver=
# A run stopped from outside (a test's time limit) takes its server and folders with it.
stop_server() {
  if [ -n "$xserver" ]; then
    kill $xserver 2>/dev/null
    wait $xserver 2>/dev/null
  fi
}
trap 'stop_server; rm -rf "$home"; exit 143' HUP INT TERM
if [ "${KIV_TEST_OWN_DISPLAY:-}" = 1 ]; then
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$home/display" 2>"$home/xvfb.log" &
  xserver=$!
  # The server writes its display number once it accepts connections; it keeps its atoms and
  # accepts connections between clients (no reset when the last one leaves).
  tries=0
  while ! grep -q '[0-9]' "$home/display" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ] || ! kill -0 $xserver 2>/dev/null; then
      echo "private_home.sh: no X server of its own started:" >&2
      cat "$home/xvfb.log" >&2
      kill $xserver 2>/dev/null
      rm -rf "$home"
      exit 1
    fi
    sleep 0.05
  done
  DISPLAY=:$(tr -dc 0-9 <"$home/display")
  export DISPLAY
elif [ -n "${CTEST_RESOURCE_GROUP_0_XSERVER:-}" ]; then
  # "id:<display>,slots:1"
  pooled=${CTEST_RESOURCE_GROUP_0_XSERVER#id:}
  DISPLAY=:${pooled%%,*}
  export DISPLAY
fi
# Sanitized code built without optimisation takes several times the stack of the program as it
# ships: values nested as deep as the kernel allows (2,000 levels) need more than the usual 8 MB.
stack=$(ulimit -s)
if [ "$stack" != unlimited ] && [ "$stack" -lt 32768 ]; then
  ulimit -s 32768 2>/dev/null || :
fi
TMPDIR=$home/tmp HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
  XDG_STATE_HOME=$home/.local/state "$@"
status=$?
stop_server
rm -rf "$home"
exit $status
