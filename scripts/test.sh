#!/usr/bin/env bash
# Sets up, builds and runs every test once, in one build under AddressSanitizer and UBSan: the
# layers' tests and the program's own, which run the sanitized `kiv`. Warnings are errors. Prints
# how long each phase took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
phase_start=$SECONDS
phase() { # name
  echo "test.sh: $1 took $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
}
# The tests run as a user whose home and XDG folders are one empty folder; each test program
# gets folders of its own, so this one must still be empty afterwards.
user_home=$(mktemp -d "${TMPDIR:-/tmp}/kiv-user-home.XXXXXX")
trap 'rm -rf "$user_home"' EXIT
run_tests() { # preset
  local run=(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME HOME="$user_home")
  if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    run+=(xvfb-run -a)
  fi
  "${run[@]}" ctest --preset "$1" -j "$jobs"
  if [[ -n "$(ls -A "$user_home")" ]]; then
    echo "test.sh: the tests wrote into the user's home folder:"
    find "$user_home" -mindepth 1 | head -20
    exit 1
  fi
}

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

bash scripts/setup.sh
phase "set-up"
cmake --preset asan -DKIV_WERROR=ON >/dev/null
phase "configure"
cmake --build --preset asan -j "$jobs"
phase "build"
run_tests asan
phase "tests"

# The remote protocol's reader is fuzzed for a minute: its sources are compiled with clang and
# linked with the kernel built above.
cmake --preset fuzz -DKIV_FUZZ_PREBUILT="$PWD/build/asan" >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_remote_protocol
phase "fuzz build"
ctest --preset fuzz
phase "fuzz run"
