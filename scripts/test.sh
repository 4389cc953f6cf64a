#!/usr/bin/env bash
# Sets up, builds and runs every test once, in one build under AddressSanitizer and UBSan: the
# layers' tests and the program's own, which run the sanitized `kiv`. Warnings are errors. Prints
# how long each phase took and the CPU seconds its processes used.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
phase_start=$SECONDS
phase_cpu=0
phase_times=$(mktemp "${TMPDIR:-/tmp}/kiv-times.XXXXXX")
phase() { # name
  local cpu
  # The CPU seconds (user and system) of every finished child process so far: `times` runs in
  # this shell, not a subshell, to count this shell's children.
  times >"$phase_times"
  cpu=$(tail -1 "$phase_times" | awk '{ for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); t += a[1] * 60 + a[2] } printf "%d", t }')
  echo "test.sh: $1 took $((SECONDS - phase_start)) s, $((cpu - phase_cpu)) CPU s"
  phase_start=$SECONDS
  phase_cpu=$cpu
}
# The tests run as a user whose home and XDG folders are one empty folder; each test program
# gets folders of its own (temporary files too), so this one, and the machine's /tmp, must hold
# nothing new afterwards.
user_home=$(mktemp -d "${TMPDIR:-/tmp}/kiv-user-home.XXXXXX")
xservers=()
stop_xservers() {
  ((${#xservers[@]})) && kill "${xservers[@]}" 2>/dev/null && wait "${xservers[@]}" 2>/dev/null
  xservers=()
}
fuzz_build= fuzz_tmp=
# A fuzz build still running when the script stops (below) goes with it.
trap '[[ -z $fuzz_build ]] || kill -- -$fuzz_build 2>/dev/null || :; stop_xservers; rm -rf "$user_home" "$phase_times" "$fuzz_tmp"' EXIT

# One X server per parallel test slot, handed to the tests by CTest as the resource "xserver"
# (its id is the display number); each resets when its last client leaves.
start_xservers() { # count spec-file
  local spec='{"version": {"major": 1, "minor": 0}, "local": [{"xserver": ['
  local i fifo display
  for ((i = 0; i < $1; i++)); do
    fifo="$user_home/.display$i"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$fifo" 2>"$fifo.log" &
    xservers+=($!)
    for ((tries = 0; tries < 600; tries++)); do
      display=$(tr -dc 0-9 2>/dev/null <"$fifo" || true)
      [[ -n "$display" ]] && break
      kill -0 "${xservers[-1]}" 2>/dev/null || break
      sleep 0.05
    done
    if [[ -z "$display" ]]; then
      echo "test.sh: an X server of the pool did not start:" >&2
      cat "$fifo.log" >&2
      exit 1
    fi
    ((i)) && spec+=', '
    spec+="{\"id\": \"$display\", \"slots\": 1}"
  done
  rm -f "$user_home"/.display*
  echo "$spec]}]}" >"$2"
}

run_tests() { # preset
  local run=(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u DISPLAY HOME="$user_home")
  local pool=()
  if command -v Xvfb >/dev/null; then
    local spec
    spec=$(mktemp "${TMPDIR:-/tmp}/kiv-xservers.XXXXXX.json")
    start_xservers "$jobs" "$spec"
    pool=(--resource-spec-file "$spec")
  fi
  local before after
  before=$(ls -A /tmp | sort)
  local status=0
  "${run[@]}" ctest --preset "$1" -j "$jobs" "${pool[@]}" || status=$?
  stop_xservers
  [[ -n "${spec:-}" ]] && rm -f "$spec"
  ((status == 0)) || exit $status
  after=$(ls -A /tmp | sort)
  local left
  # The program's folder for its local sockets is the user's for good, as the X servers' is.
  left=$(comm -13 <(echo "$before") <(echo "$after") | grep -vx "com\.norwend\.kiv\.$(id -u)" || true)
  if [[ -n "$left" ]]; then
    echo "test.sh: the tests left files in /tmp:"
    echo "$left" | head -20
    exit 1
  fi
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

build_fuzz() {
# The remote protocol's reader is fuzzed for a minute, the external checks for 20 seconds, the
# image readers, SVG from text and from files, style dictionaries, older patcher text, dictionary
# syntax, code text, mapping, preset and snapshot files and markup text for 10 seconds each, side by side: their own sources are
# compiled with clang and linked with the layers built above.
cmake --preset fuzz -DKIV_FUZZ_PREBUILT="$PWD/build/asan" >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_remote_protocol fuzz_image_png fuzz_image_jpeg fuzz_image_gif \
  fuzz_svg_text fuzz_svg_file fuzz_style_dictionaries fuzz_legacy_text fuzz_elf_check fuzz_dict_syntax \
  fuzz_code_tokenisers fuzz_kivmap_reader fuzz_preset_files fuzz_snapshot_files fuzz_markup_text \
  fuzz_parameter_window_state fuzz_chooser_query fuzz_preferences_file fuzz_calendar_file \
  fuzz_text_window_text fuzz_semver fuzz_user_history fuzz_zip_archives fuzz_dialog_folders fuzz_translation_files \
  fuzz_template_files fuzz_clippings_filters fuzz_system_info fuzz_interface_lists fuzz_project_paths fuzz_audio_files fuzz_collection_files fuzz_object_collections fuzz_project_files \
  fuzz_category_rows fuzz_snippet_thumbnails fuzz_scan_cache fuzz_search_text fuzz_preset_text fuzz_lesson_files fuzz_tour_files \
  fuzz_search_requests fuzz_device_blocks fuzz_patcher_files
}
# The fuzz programs build while the tests run, at idle priority: they take only the CPU time the
# tests leave while they wait on timers, X servers and the programs they start. Their temporary
# files go to a folder made before the tests' check of /tmp reads it. Their CPU seconds count in
# the fuzz build's phase.
fuzz_tmp=$(mktemp -d "${TMPDIR:-/tmp}/kiv-fuzz-build.XXXXXX")
set -m # its own process group, to stop it whole
(
  chrt --idle -p 0 $BASHPID >/dev/null 2>&1 || :
  renice -n 19 -p $BASHPID >/dev/null 2>&1 || :
  export TMPDIR=$fuzz_tmp
  build_fuzz
) >"$fuzz_tmp/build.log" 2>&1 &
fuzz_build=$!
set +m
run_tests asan
phase "tests"
fuzz_status=0
wait $fuzz_build || fuzz_status=$?
fuzz_build=
if ((fuzz_status)); then
  cat "$fuzz_tmp/build.log"
  echo "test.sh: the fuzz build failed"
  exit $fuzz_status
fi
tail -1 "$fuzz_tmp/build.log"
phase "fuzz build (what was left of it after the tests)"
ctest --preset fuzz -j "$jobs"
phase "fuzz run"
