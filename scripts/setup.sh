#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (when run as root; otherwise
# prints the one apt-get line needed) and builds everything into build/ (or $BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libtermkey-dev libunibilium-dev
          libvterm-dev libsdl2-dev libsdl2-image-dev libx11-dev libpng-dev zlib1g-dev tmux xvfb
          xdotool x11-apps imagemagick clang libclang-rt-dev python3 strace)
# Data only, taken without what it recommends (console tools that would set the console up):
# console-data has the code page 437 console font of the headless runner's screen pictures.
data_packages=(console-data)
missing=() missing_data=()
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${data_packages[@]}"; do installed "$p" || missing_data+=("$p"); done
if [ $((${#missing[@]} + ${#missing_data[@]})) -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    if [ ${#missing[@]} -gt 0 ]; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
    if [ ${#missing_data[@]} -gt 0 ]; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing_data[@]}" >/dev/null
    fi
  else
    echo "Missing packages. Run:  sudo apt-get install -y ${missing[*]} ${missing_data[*]}" >&2
    exit 1
  fi
fi
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build"
