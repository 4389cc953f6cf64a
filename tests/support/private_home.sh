#!/bin/sh
# Runs a test program with a home, data, config and cache folder of its own, made empty for the
# run and removed after it, so that no test reads or changes the user's settings, search path,
# MIDI preferences or logs.
home=$(mktemp -d "${TMPDIR:-/tmp}/kiv-test-home.XXXXXX") || exit 1
HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
  XDG_STATE_HOME=$home/.local/state "$@"
status=$?
rm -rf "$home"
exit $status
