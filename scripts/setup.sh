#!/usr/bin/env bash
# Installs every Debian package Kiv needs to build, run and test.
# Idempotent; run as root on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxext-dev libcurl4-openssl-dev libpng-dev
  libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
  libexpat1-dev libicu-dev libpcre2-dev libspdlog-dev libfmt-dev libssl-dev
  libboost-dev libboost-thread-dev libyaml-cpp-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev clang libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core fonts-dejavu-extra tzdata
  libxtst-dev
  # The end-to-end tests: real input (xdotool) and window captures (xwd, netpbm).
  xdotool x11-apps netpbm python3
  # The peer program the benchmarks run as a whole process beside the program.
  puredata-core
  # Real LV2 plug-ins that the plug-in host wrapper's tests scan and run.
  swh-lv2 fomp
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
