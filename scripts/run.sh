#!/usr/bin/env bash
# Sets up, builds and runs Kiv: on the bundled example patchers when no file is named (ending
# when nothing is left to do), with the log's warnings and errors on the terminal unless a --log
# is given.
# Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kiv

args=("$@")
has_log=0 has_file=0 after_log=0
for a in "${args[@]}"; do
  if ((after_log)); then after_log=0; continue; fi
  case "$a" in
    --log) has_log=1 after_log=1 ;;
    -*) ;;
    *) has_file=1 ;;
  esac
done
((has_file)) || args+=(--until-idle examples/count.kivpat examples/arguments.kivpat examples/subpatcher.kivpat)
((has_log)) || args=(--log warn "${args[@]}")

if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a build/default/app/kiv "${args[@]}"
fi
exec build/default/app/kiv "${args[@]}"
