#!/usr/bin/env bash
# Installs from Debian's packages whatever the build and the tests need and is
# missing, then builds the default preset.  Safe to run again: when all is
# there it only builds.   Usage: scripts/setup.sh [--no-build | --programs]
# (--programs builds valdor, meshswap and framlet only, not the tests and
# benchmarks)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  g++ cmake ninja-build pkg-config libgtest-dev libbenchmark-dev libsdl2-dev
  # valdor's photograph readers
  libpng-dev libjpeg62-turbo-dev
  # the font and sample generators
  console-data python3
  # tests: independent decoders, files from other tools, the real window
  ffmpeg python3-pil imagemagick gifsicle netpbm xvfb xdotool x11-apps
  # tests: photographs from libjpeg's own tools
  libjpeg-turbo-progs
  # tests and benchmarks: sample photographs, the model of a full-size frame, the OpenCV floor
  python3-numpy python3-skimage python3-opencv
  # tests: the manual pages as man shows them
  man-db groff-base
  # fuzzing, and the format and lint checks
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
  echo "setup: installed ${#missing[@]} package(s)"
else
  echo "setup: every package is already installed"
fi

case "${1:-}" in
  --no-build) ;;
  --programs) cmake --preset default >/dev/null && cmake --build --preset programs ;;
  *) cmake --preset default >/dev/null && cmake --build --preset default ;;
esac
