#!/usr/bin/env bash
# Sets up, builds and runs every test; then the kernel tests again under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
run_tests() { # preset
  if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    xvfb-run -a ctest --preset "$1" -j "$jobs"
  else
    ctest --preset "$1" -j "$jobs"
  fi
}
run_tests default

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
run_tests asan
