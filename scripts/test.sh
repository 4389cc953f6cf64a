#!/usr/bin/env bash
# Sets up, builds and runs every test once: the program and its own tests in the optimised build,
# the tests of the kernel, the patcher layer, the objects and the object box under AddressSanitizer and UBSan,
# and the remote protocol's reader under libFuzzer for a minute.
# Warnings are errors. Prints how long each phase took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
phase_start=$SECONDS
phase() { # name
  echo "test.sh: $1 took $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
}
run_tests() { # preset
  if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    xvfb-run -a ctest --preset "$1" -j "$jobs"
  else
    ctest --preset "$1" -j "$jobs"
  fi
}

bash scripts/setup.sh
phase "set-up"
cmake --preset ci -DKIV_WERROR=ON >/dev/null
phase "configure"
cmake --build --preset ci -j "$jobs"
phase "build"
run_tests ci
phase "tests"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cmake --preset asan -DKIV_WERROR=ON >/dev/null
cmake --build --preset asan -j "$jobs" --target kiv_kernel_tests kiv_patcher_tests kiv_objects_tests kiv_editor_tests
phase "sanitizer build"
run_tests asan
phase "sanitizer tests"

# The remote protocol's reader is fuzzed for a bounded time (a minute), built with clang.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_remote_protocol
phase "fuzz build"
ctest --preset fuzz
phase "fuzz run"
