#!/usr/bin/env bash
# Sets up, builds and runs Kiv on the bundled example patcher.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kiv
args=(--log info examples/hello.kivpat "$@")
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a build/default/app/kiv "${args[@]}"
fi
exec build/default/app/kiv "${args[@]}"
